// Pedal screens: the small animated display of each pedal, painted into its 420 x 200 area.
#include "editor/Content.h"

namespace kui
{

void Content::paintPedalScreen (juce::Graphics&, int, float, float, float)
{
    // The screen stays dark until its painter is written; the board still pastes the
    // (transparent) picture into the pedal's screen window.
}

} // namespace kui
