// Magic strip: mode, intensity and randomiser buttons, the lightning flash and the bolts.
#include "editor/Content.h"

namespace kui
{

void Content::paintMagicStrip (juce::Graphics&) {}
void Content::paintMagicFlash (juce::Graphics&) {}
void Content::paintMagicBolts (juce::Graphics&) {}

} // namespace kui
