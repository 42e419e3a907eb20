// Header strip drawing: title, BYPASS button, sound box, save button, MIX dial and gear.
#include "editor/Content.h"

namespace kui
{

void Content::paintHeader (juce::Graphics&) {}

} // namespace kui
