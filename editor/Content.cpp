// The content component's frame: construction, the paint order and the tick order.
#include "editor/Content.h"

#include <algorithm>
#include <numeric>

#include "engine/KestoProcessor.h"

namespace kui
{

Content::Content (KestoProcessor& p, std::shared_ptr<Assets> sharedAssets)
    : processor (p), assets (std::move (sharedAssets))
{
    auto& tree = processor.getParameterTree();
    orderValue = tree.getRawParameterValue ("order");
    bypassValue = tree.getRawParameterValue ("bypass");
    for (int i = 0; i < numPedals; ++i)
        pedalOnValue[(size_t) i] = tree.getRawParameterValue (kesto::pedalOnParamId (i));

    for (int i = 0; i < numPedals; ++i)
        slotPosition[(size_t) i] = (float) slotOf (i);

    setOpaque (true);
    setSize (1600, 1010);
}

Content::~Content() = default;

void Content::resized() {}

//==============================================================================
kesto::PedalOrder Content::currentOrder() const
{
    return kesto::decodeOrder (orderValue != nullptr ? (int) orderValue->load() : 0);
}

int Content::slotOf (int pedal) const
{
    const auto order = currentOrder();
    for (int slot = 0; slot < numPedals; ++slot)
        if (order[(size_t) slot] == pedal)
            return slot;
    return pedal;
}

bool Content::isPedalOn (int pedal) const
{
    const auto* v = pedalOnValue[(size_t) pedal];
    return v != nullptr && v->load() > 0.5f;
}

bool Content::isBypassed() const
{
    return bypassValue != nullptr && bypassValue->load() > 0.5f;
}

bool Content::isLocked (int pedal) const
{
    return (bool) processor.uiTree.getProperty ("lock" + juce::String (pedal), false);
}

float Content::parameterValue (const juce::String& id) const
{
    if (const auto* v = processor.getParameterTree().getRawParameterValue (id))
        return v->load();
    return 0.0f;
}

//==============================================================================
void Content::paint (juce::Graphics& g)
{
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto pictureScale = juce::jlimit (0.3f, 4.0f, pixelScale);

    if (std::abs (pictureScale - imageScale) >= 0.01f)
        refreshFrameCache (pictureScale);

    refreshComposite (pixelScale);
    ++paintCount;

    g.drawImageTransformed (compositeCache,
                            juce::AffineTransform::scale (1600.0f / (float) compositeCache.getWidth(),
                                                          1010.0f / (float) compositeCache.getHeight()));

    paintHeader (g);

    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (30, 98, 1540, 572);

        std::array<int, numPedals> drawOrder {};
        std::iota (drawOrder.begin(), drawOrder.end(), 0);
        std::stable_sort (drawOrder.begin(), drawOrder.end(), [this] (int a, int b)
        {
            return 2.0f * hop[(size_t) a] + lift[(size_t) a] < 2.0f * hop[(size_t) b] + lift[(size_t) b];
        });
        for (auto p : drawOrder)
            paintPedal (g, p, pixelScale);

        paintMagicFlash (g);
    }

    if (isBypassed())
        paintBypassOverlay (g);

    for (int p = 0; p < numPedals; ++p)
        paintPadlock (g, p);

    paintMagicStrip (g);
    paintLfoPanel (g);
    paintBandPanel (g);
    paintOutputMeter (g);
    paintMagicBolts (g);
    if (lfoDragSource >= 0)
        paintLfoCable (g);
}

void Content::tick (double dt)
{
    clock += dt;
    updateSpectrum (dt);
    updateSampleRate();
    tickLfoHistory();
    tickBoard (dt);
    commitPendingOrder();
    if (imageScale > 0.0f)
        decodeSomeFrames();
    repaint();
}

} // namespace kui
