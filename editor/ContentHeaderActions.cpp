// Header strip actions: sound box and presets, save, BYPASS, settings, randomiser choices, history.
#include "editor/Content.h"

namespace kui
{

void Content::presetSelectorPressed (float) {}
void Content::saveButtonPressed() {}
void Content::bypassPressed() {}
void Content::settingsPressed() {}
void Content::styleButtonPressed (int) {}
void Content::intensityButtonPressed (int) {}
void Content::randomiseReleased() {}

} // namespace kui
