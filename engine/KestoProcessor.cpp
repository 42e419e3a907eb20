// KestoProcessor: block processing in sub-blocks of at most 64 samples.
#if defined(__clang__)
// The AVX band loop builds StereoBandSplitter::Wide, whose eight-lane sections clang flags
// as a calling-convention change; they live only inside that inlined loop.
#pragma clang diagnostic ignored "-Wpsabi"
#endif
#include "engine/KestoProcessor.h"

#include <cmath>
#include <type_traits>

#include "dsp/BiquadLanes.h"
#include "dsp/SampleRate.h"
#include "dsp/SimdDispatch.h"

#include "engine/PluginState.h"
#include "pedals/PedalFactory.h"

using namespace kesto;

namespace
{
constexpr float kOffThreshold = 0.0005f;

inline float dbToGain (float db) noexcept { return std::pow (10.0f, db / 20.0f); }

/** The wet bands' sum times the output gain, sample by sample; Splitter is StereoBandSplitter
    or its Wide form. */
template <bool outputSettled, typename Splitter>
inline __attribute__ ((always_inline)) void sumWetBands (Splitter& wet, ks::Smoother& output, const float* wetL,
                                                          const float* wetR, int n, ks::Vec4* mixed) noexcept
{
    using Vec = ks::Vec4;
    float o = output.current;
    for (int i = 0; i < n; ++i)
    {
        Vec even, odd;
        wet.split (Vec { wetL[i], wetR[i], wetL[i], wetR[i] }, even, odd);
        if constexpr (! outputSettled)
            o = output.nextSettling();
        // The bands add up in order, 0 to 3, as in mixBands.
        mixed[i] = o * (((even + odd) + ks::highHalfTwice (even)) + ks::highHalfTwice (odd));
    }
}

void sumWetBandsBaseline (StereoBandSplitter& wet, ks::Smoother& output, const float* wetL, const float* wetR, int n,
                          ks::Vec4* mixed) noexcept
{
    output.settled() ? sumWetBands<true> (wet, output, wetL, wetR, n, mixed)
                     : sumWetBands<false> (wet, output, wetL, wetR, n, mixed);
}

/** With AVX an eight-lane section is one instruction instead of two: the splitter's Wide form. */
KS_AVX_BUILD void sumWetBandsAvx (StereoBandSplitter& splitter, ks::Smoother& output, const float* wetL,
                                  const float* wetR, int n, ks::Vec4* mixed) noexcept
{
    StereoBandSplitter::Wide wet (splitter);
    output.settled() ? sumWetBands<true> (wet, output, wetL, wetR, n, mixed)
                     : sumWetBands<false> (wet, output, wetL, wetR, n, mixed);
    wet.storeTo (splitter);
}
} // namespace

KestoProcessor::KestoProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "KESTOPARAMS", createParameterLayout())
{
    for (int index = 0; index < paramIndex::count; ++index)
    {
        rawParameters.push_back (parameters.getRawParameterValue (paramId (index)));
        auto* parameter = parameters.getParameter (paramId (index));
        rawDefaults.push_back (parameter->convertFrom0to1 (parameter->getDefaultValue()));
        parameterObjects.push_back (parameter);
    }
    jassert (AudioProcessor::getParameters().size() == paramIndex::count);

    for (int p = 0; p < numPedals; ++p)
        pedals[(size_t) p] = ks::createPedal (p);
    runsAvx = ks::machineRunsAvx();
}

KestoProcessor::~KestoProcessor() = default;

juce::AudioProcessorParameter* KestoProcessor::getBypassParameter() const
{
    return parameters.getParameter (paramId (paramIndex::bypass));
}

bool KestoProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    const auto in = layouts.getMainInputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return in == out || (in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::stereo());
}

void KestoProcessor::setParameterValue (const juce::String& id, float realValue)
{
    if (auto* param = parameters.getParameter (id))
        setAsGesture (*param, realValue);
}

void KestoProcessor::setPedalOrder (const PedalOrder& permutation)
{
    setParameterValue (paramId (paramIndex::order), (float) encodeOrder (permutation));
}

PresetState KestoProcessor::captureState() const
{
    PresetState s;
    s.order = decodeOrder ((int) rawValue (paramIndex::order));
    for (int p = 0; p < numPedals; ++p)
    {
        s.on[(size_t) p] = rawValue (paramIndex::pedalOn (p)) > 0.5f;
        for (int k = 0; k < numKnobsPerPedal; ++k)
            s.knobs[(size_t) (p * numKnobsPerPedal + k)] = rawValue (paramIndex::knob (p, k));
    }
    for (int b = 0; b < numBands; ++b)
    {
        s.bandGain[(size_t) b] = rawValue (paramIndex::bandGain (b));
        s.bandMute[(size_t) b] = rawValue (paramIndex::bandMute (b)) > 0.5f;
        s.bandSolo[(size_t) b] = rawValue (paramIndex::bandSolo (b)) > 0.5f;
    }
    for (int i = 0; i < numLfos; ++i)
    {
        s.lfoShape[(size_t) i] = (int) rawValue (paramIndex::lfoShape (i));
        s.lfoRate[(size_t) i] = (int) rawValue (paramIndex::lfoRate (i));
        s.lfoTarget[(size_t) i] = (int) rawValue (paramIndex::lfoTarget (i));
        s.lfoDepth[(size_t) i] = rawValue (paramIndex::lfoDepth (i));
    }
    return s;
}

void KestoProcessor::prepareToPlay (double hostRate, int)
{
    const double sampleRate = ks::usableSampleRate (hostRate);
    currentSampleRate = sampleRate;

    for (auto& pedal : pedals)
        if (pedal != nullptr)
            pedal->prepare (sampleRate, subBlockSize);

    for (int p = 0; p < numPedals; ++p)
    {
        auto& enable = smoothers.pedalEnable[(size_t) p];
        enable.setTimeConstant (sampleRate, 25.0);
        enable.current = enable.target = rawSwitch (paramIndex::pedalOn (p)) ? 1.0f : 0.0f;
        needsReset[(size_t) p] = false;
    }
    // The bands start fully on at unity; the first block ramps them to the parameters.
    smoothers.bandGain.setTimeConstant (sampleRate, 20.0);
    smoothers.bandGain.current = smoothers.bandGain.target = ks::splat (1.0f);
    smoothers.bandActivity.setTimeConstant (sampleRate, 15.0);
    smoothers.bandActivity.current = smoothers.bandActivity.target = ks::splat (1.0f);

    auto settle = [sampleRate] (ks::Smoother& smoother, double milliseconds, float value)
    {
        smoother.setTimeConstant (sampleRate, milliseconds);
        smoother.current = smoother.target = value;
    };
    settle (smoothers.mix, 20.0, rawValue (paramIndex::mix));
    settle (smoothers.input, 20.0, dbToGain (rawValue (paramIndex::input)));
    settle (smoothers.output, 20.0, dbToGain (rawValue (paramIndex::output)));
    settle (smoothers.bypass, 15.0, rawSwitch (paramIndex::bypass) ? 0.0f : 1.0f);
    wasBypassed = false;
    cellFill = 0;
    cellPassesThrough = cellFaulted = false;

    splitters.prepare (sampleRate);
    meters.prepare (sampleRate);
}

void KestoProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    handleMidi (midi);
    process (buffer, false);
}

void KestoProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    handleMidi (midi);
    process (buffer, true);
}

void KestoProcessor::process (juce::AudioBuffer<float>& buffer, bool hostBypassed) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return;

    if (getTotalNumInputChannels() == 1 && numChannels >= 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);

    float* left = buffer.getWritePointer (0);
    float* right = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;

    pending = readControls();
    pending.bypass = hostBypassed || rawSwitch (paramIndex::bypass) ? 0.0f : 1.0f;
    PublishedValues::publish (published.tempo, (float) pending.host.bpm);
    PublishedValues::publish (published.hostTempo, pending.hostTempo);

    // The first sub-block finishes the cell the last block left open (if any); the others
    // follow the grid, the last one perhaps stopping inside a cell.
    float inputPeak = 0.0f, outputPeak = 0.0f, passedPeak = 0.0f;
    bool processed = false;
    for (int offset = 0; offset < numSamples;)
    {
        if (cellFill == 0)
            startCell (offset);
        const int n = std::min (subBlockSize - cellFill, numSamples - offset);
        if (cellPassesThrough)
            passThrough (left + offset, right != nullptr ? right + offset : nullptr, n, passedPeak);
        else
        {
            processSubBlock (left, right, offset, n, inputPeak, outputPeak);
            processed = true;
        }
        offset += n;
        cellFill += n;
        if (cellFill == subBlockSize)
            endCell();
    }

    if (processed)
        meters.endBlock (numSamples, currentSampleRate, std::max (inputPeak, passedPeak), std::max (outputPeak, passedPeak));
    else
        meters.bypassedBlock (passedPeak);
}

/** At a cell's first sample: the latest block's controls take effect, the bypass state is
    decided for the whole cell, and the LFOs step. `offset` is the cell's start in the block. */
void KestoProcessor::startCell (int offset) noexcept
{
    controls = pending;
    auto& bypass = smoothers.bypass;
    bypass.target = controls.bypass;
    cellPassesThrough = bypass.target < 0.5f && bypass.current < kOffThreshold;
    if (cellPassesThrough)
    {
        // Fully bypassed: nothing runs, the LFOs included.
        bypass.current = 0.0f;
        wasBypassed = true;
        return;
    }
    if (wasBypassed)
    {
        resetPedals();
        splitters.clear();
        wasBypassed = false;
    }
    setTargets (controls);
    modulateKnobs (offset);
}

/** At a processed cell's end: the pedal levels, and the reset a fault asked for, where the
    grid puts them rather than where a block happens to end. */
void KestoProcessor::endCell() noexcept
{
    cellFill = 0;
    if (cellPassesThrough)
        return;
    for (int p = 0; p < numPedals; ++p)
        if (pedalRunsInCell[(size_t) p])
            meters.pedalProcessed (p, pedalCellPeak[(size_t) p]);
        else
            meters.pedalSkipped (p);
    if (cellFaulted)
    {
        resetPedals();
        splitters.clear();
        cellFaulted = false;
    }
}

/** The input passes untouched, except samples that are not finite: they become silence. */
void KestoProcessor::passThrough (float* left, float* right, int n, float& peak) noexcept
{
    for (float* samples : { left, right })
        if (samples != nullptr)
            for (int i = 0; i < n; ++i)
            {
                if (! std::isfinite (samples[i]))
                    samples[i] = 0.0f;
                peak = std::max (peak, std::abs (samples[i]));
            }
}

KestoProcessor::BlockControls KestoProcessor::readControls() const noexcept
{
    BlockControls c;
    c.host.bpm = playerTempo.get();
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
        {
            // A host's tempo and position are used only when they are usable numbers.
            if (const auto bpm = position->getBpm(); bpm && *bpm > 0.0 && *bpm < 10000.0)
            {
                c.host.bpm = *bpm;
                c.hostTempo = true;
            }
            if (const auto ppq = position->getPpqPosition(); ppq && std::abs (*ppq) < 1e12)
                c.host.positionQuarterNotes = *ppq;
            c.host.playing = position->getIsPlaying();
        }

    c.chain = decodeOrder ((int) rawValue (paramIndex::order));
    for (int p = 0; p < numPedals; ++p)
    {
        c.pedalEnable[(size_t) p] = rawSwitch (paramIndex::pedalOn (p)) ? 1.0f : 0.0f;
        for (int k = 0; k < numKnobsPerPedal; ++k)
            c.baseKnobs[(size_t) (p * numKnobsPerPedal + k)] = rawValue (paramIndex::knob (p, k));
    }
    for (int i = 0; i < numLfos; ++i)
    {
        auto& lfo = c.lfos[(size_t) i];
        lfo.shape = (int) rawValue (paramIndex::lfoShape (i));
        lfo.rate = (int) rawValue (paramIndex::lfoRate (i));
        lfo.target = (int) rawValue (paramIndex::lfoTarget (i));
        lfo.depth = rawValue (paramIndex::lfoDepth (i));
    }

    // A band carries the effect when it is soloed, or, with no solo anywhere, when it is not muted.
    bool anySolo = false;
    for (int b = 0; b < numBands; ++b)
        anySolo = anySolo || rawSwitch (paramIndex::bandSolo (b));
    for (int b = 0; b < numBands; ++b)
    {
        const bool active = anySolo ? rawSwitch (paramIndex::bandSolo (b)) : ! rawSwitch (paramIndex::bandMute (b));
        c.bandActivity[b] = active ? 1.0f : 0.0f;
        c.bandGain[b] = dbToGain (rawValue (paramIndex::bandGain (b)));
    }
    c.mix = rawValue (paramIndex::mix);
    c.input = dbToGain (rawValue (paramIndex::input));
    c.output = dbToGain (rawValue (paramIndex::output));
    return c;
}

void KestoProcessor::setTargets (const BlockControls& c) noexcept
{
    for (int p = 0; p < numPedals; ++p)
        smoothers.pedalEnable[(size_t) p].target = c.pedalEnable[(size_t) p];
    smoothers.bandGain.target = c.bandGain;
    smoothers.bandActivity.target = c.bandActivity;
    smoothers.mix.target = c.mix;
    smoothers.input.target = c.input;
    smoothers.output.target = c.output;
}

void KestoProcessor::processSubBlock (float* left, float* right, int offset, int n, float& inputPeak,
                                      float& outputPeak) noexcept
{
    float* L = left + offset;
    float* R = right != nullptr ? right + offset : nullptr;
    float* outRight = R != nullptr ? R : monoRight.data(); // a mono output still meters both sides

    applyInputGain (L, R, n, inputPeak);
    const bool pedalsRan = runChain (n);
    ks::Vec4 mixed[subBlockSize]; // left and right in lanes 0 and 1
    mixBands (n, cellFill == 0, pedalsRan, mixed);
    guardAndBypass (mixed, L, outRight, n, outputPeak);
    meters.pushOutput (L, outRight, n);
}

/** One LFO step per cell, a whole cell long, at the cell's start: `offset` in its block. */
void KestoProcessor::modulateKnobs (int offset) noexcept
{
    lfoBank.update (offset, subBlockSize, currentSampleRate, controls.host, controls.lfos, controls.baseKnobs,
                    modulatedKnobs);
    for (int i = 0; i < numLfos; ++i)
        PublishedValues::publish (published.lfoValue[(size_t) i], lfoBank.lfos[(size_t) i].value);
    for (int k = 0; k < numKnobSlots; ++k)
        PublishedValues::publish (published.modulatedKnob[(size_t) k], modulatedKnobs[(size_t) k]);
}

/** Keeps the raw input for the bypass fade, then the gained input is the dry signal and the
    chain's starting point. */
void KestoProcessor::applyInputGain (const float* L, const float* R, int n, float& inputPeak) noexcept
{
    // Samples that are not finite enter as silence: the bypass fade mixes the raw input back
    // in, and nothing downstream could ever get rid of a NaN.
    for (int i = 0; i < n; ++i)
    {
        const float l = L[i], r = R != nullptr ? R[i] : l;
        rawLeft[(size_t) i] = std::isfinite (l) ? l : 0.0f;
        rawRight[(size_t) i] = std::isfinite (r) ? r : 0.0f;
    }

    float* dryL = dryLeft.data();
    float* dryR = dryRight.data();
    auto input = smoothers.input; // a local copy: the buffer writes below cannot alias it
    if (input.settled())
    {
        const float g = input.current; // what every step would give
        for (int i = 0; i < n; ++i)
        {
            dryL[i] = rawLeft[(size_t) i] * g;
            dryR[i] = rawRight[(size_t) i] * g;
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float g = input.nextSettling();
            dryL[i] = rawLeft[(size_t) i] * g;
            dryR[i] = rawRight[(size_t) i] * g;
        }
    }
    smoothers.input = input;

    inputPeak = ks::peakMagnitude (dryL, dryR, n, inputPeak);
    std::copy (dryL, dryL + n, wetLeft.data());
    std::copy (dryR, dryR + n, wetRight.data());
}

/** The pedals in chain order, in place on the wet buffer, each faded by its enable smoother. */
bool KestoProcessor::runChain (int n) noexcept
{
    bool ran = false;
    float* wetL = wetLeft.data();
    float* wetR = wetRight.data();
    for (int position = 0; position < numPedals; ++position)
    {
        const int p = controls.chain[(size_t) position];
        auto* pedal = pedals[(size_t) p].get();
        if (pedal == nullptr)
            continue;
        auto& enable = smoothers.pedalEnable[(size_t) p];
        if (cellFill == 0)
        {
            // Whether the pedal runs is decided for the whole cell.
            auto& runs = pedalRunsInCell[(size_t) p];
            runs = ! (enable.target < 0.5f && enable.current < kOffThreshold);
            pedalCellPeak[(size_t) p] = 0.0f;
            if (! runs)
                needsReset[(size_t) p] = true;
            else if (needsReset[(size_t) p])
            {
                pedal->reset();
                needsReset[(size_t) p] = false;
            }
        }
        if (! pedalRunsInCell[(size_t) p])
            continue;
        const float* knobs = modulatedKnobs.data() + p * numKnobsPerPedal;
        float peak = 0.0f;
        if (enable.target > 0.5f && enable.settled())
        {
            // Fully on: the pedal works in place.
            pedal->process (wetL, wetR, n, knobs, controls.host.bpm);
            peak = ks::peakMagnitude (wetL, wetR, n);
        }
        else
        {
            std::copy (wetL, wetL + n, pedalInLeft.begin());
            std::copy (wetR, wetR + n, pedalInRight.begin());
            pedal->process (wetL, wetR, n, knobs, controls.host.bpm);
            auto fade = enable; // a local copy: the buffer writes below cannot alias it
            for (int i = 0; i < n; ++i)
            {
                const float e = fade.nextSettling();
                // Fully on, the output is the pedal's own, as on the in-place path: however
                // the host cuts its blocks, the same samples come out.
                if (e != 1.0f)
                {
                    wetL[i] = pedalInLeft[(size_t) i] + (wetL[i] - pedalInLeft[(size_t) i]) * e;
                    wetR[i] = pedalInRight[(size_t) i] + (wetR[i] - pedalInRight[(size_t) i]) * e;
                }
                peak = std::max (peak, std::max (std::abs (wetL[i]), std::abs (wetR[i])));
            }
            enable = fade;
        }
        pedalCellPeak[(size_t) p] = std::max (pedalCellPeak[(size_t) p], peak);
        ran = true;
    }
    return ran;
}

bool KestoProcessor::bandsAtDefaults() const noexcept
{
    const auto& gain = smoothers.bandGain;
    const auto& activity = smoothers.bandActivity;
    const ks::Int4 atOne = (gain.current == 1.0f) & (gain.target == 1.0f) & (activity.current == 1.0f)
                           & (activity.target == 1.0f);
    return atOne[0] && atOne[1] && atOne[2] && atOne[3] && smoothers.mix.current == 1.0f
           && smoothers.mix.target == 1.0f;
}

/** Every band active at unity and MIX at 1: the output is the sum of the wet bands (the dry
    ones would cancel), from the wet splitter alone. */
void KestoProcessor::mixWetOnly (int n, ks::Vec4* mixed) noexcept
{
    // Locals, so that the buffer writes cannot alias the state.
    StereoBandSplitter wet = splitters.wet;
    auto output = smoothers.output;
    (runsAvx ? sumWetBandsAvx : sumWetBandsBaseline) (wet, output, wetLeft.data(), wetRight.data(), n, mixed);
    splitters.wet = wet;
    smoothers.output = output;
}

/** Dry and wet split into bands; the active bands carry the gained wet, the others the dry;
    then MIX against the whole dry signal and the output gain. */
void KestoProcessor::mixBands (int n, bool cellStart, bool pedalsRan, ks::Vec4* mixed) noexcept
{
    using Vec = ks::Vec4;
    // The path is chosen where a cell starts and kept through it, however the cell is cut.
    if (cellStart)
        bandsWetOnly = bandsAtDefaults();
    if (bandsWetOnly)
    {
        splitters.beginWetOnly (n, pedalsRan);
        mixWetOnly (n, mixed);
        splitters.keepDryHistory (dryLeft.data(), dryRight.data(), n);
        return;
    }
    splitters.beginMixed (n, cellStart, pedalsRan);

    // Hot-loop state in locals (written back below), so that the buffer accesses cannot alias it.
    StereoBandSplitter dry = splitters.dry;
    auto gain = smoothers.bandGain;
    auto activity = smoothers.bandActivity;
    auto mix = smoothers.mix;
    auto output = smoothers.output;
    const float* dryL = dryLeft.data();
    const float* dryR = dryRight.data();
    const float* wetL = wetLeft.data();
    const float* wetR = wetRight.data();

    // Bands 0 and 2 travel in one vector, 1 and 3 in another: {b L, b R, b+2 L, b+2 R}.
    // With every control settled, each step would give the same values: they are taken once.
    auto run = [&] (auto wetIsDry, auto settled, StereoBandSplitter& wet)
    {
        Vec a = activity.current, g = gain.current;
        float m = mix.current, o = output.current;
        for (int i = 0; i < n; ++i)
        {
            Vec dryEven, dryOdd, wetEven, wetOdd;
            dry.split (Vec { dryL[i], dryR[i], dryL[i], dryR[i] }, dryEven, dryOdd);
            if constexpr (decltype (wetIsDry)::value)
            {
                wetEven = dryEven;
                wetOdd = dryOdd;
            }
            else
            {
                wet.split (Vec { wetL[i], wetR[i], wetL[i], wetR[i] }, wetEven, wetOdd);
            }
            if constexpr (! decltype (settled)::value)
            {
                a = activity.nextSettling();
                g = gain.nextSettling();
                m = mix.nextSettling();
                o = output.nextSettling();
            }

            const Vec aEven = ks::shuffle<0, 0, 2, 2> (a, a), aOdd = ks::shuffle<1, 1, 3, 3> (a, a);
            const Vec gEven = ks::shuffle<0, 0, 2, 2> (g, g), gOdd = ks::shuffle<1, 1, 3, 3> (g, g);
            const Vec bandedEven = dryEven + aEven * (gEven * wetEven - dryEven);
            const Vec bandedOdd = dryOdd + aOdd * (gOdd * wetOdd - dryOdd);
            // Lanes 0 and 1 (left and right) carry the sums; the bands add up in order, 0 to 3.
            const Vec dry0 = ((dryEven + dryOdd) + ks::highHalfTwice (dryEven)) + ks::highHalfTwice (dryOdd);
            const Vec banded = ((bandedEven + bandedOdd) + ks::highHalfTwice (bandedEven)) + ks::highHalfTwice (bandedOdd);
            mixed[i] = o * (dry0 + m * (banded - dry0));
        }
    };
    const bool settled = activity.settled() && gain.settled() && mix.settled() && output.settled();
    StereoBandSplitter wet = splitters.wet;
    if (splitters.wetIsDry())
        settled ? run (std::true_type {}, std::true_type {}, wet) : run (std::true_type {}, std::false_type {}, wet);
    else
        settled ? run (std::false_type {}, std::true_type {}, wet) : run (std::false_type {}, std::false_type {}, wet);
    if (! splitters.wetIsDry())
        splitters.wet = wet;
    splitters.dry = dry;
    smoothers.bandGain = gain;
    smoothers.bandActivity = activity;
    smoothers.mix = mix;
    smoothers.output = output;
    splitters.keepDryHistory (dryLeft.data(), dryRight.data(), n);
}

/** A non-finite result is silenced, then the bypass fade towards the raw input; writes the
    final samples. */
void KestoProcessor::guardAndBypass (const ks::Vec4* mixed, float* L, float* outRight, int n, float& outputPeak) noexcept
{
    auto bypass = smoothers.bypass;
    if (bypass.target == 1.0f && bypass.settled())
    {
        // Fully processing: the result is the output, unless a sample is not finite (then
        // x * 0 is not a number, and the sum shows it).
        float check = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            L[i] = mixed[i][0];
            outRight[i] = mixed[i][1];
            check += L[i] * 0.0f + outRight[i] * 0.0f;
        }
        if (std::isfinite (check))
        {
            outputPeak = ks::peakMagnitude (L, outRight, n, outputPeak);
            return;
        }
    }

    for (int i = 0; i < n; ++i)
    {
        float outL = mixed[i][0], outR = mixed[i][1];
        if (! std::isfinite (outL) || ! std::isfinite (outR))
        {
            // One bad value must not keep a feedback path ringing: silence it, and reset at the
            // cell's end. The crossovers are cleared too, since a NaN in their state would never leave.
            cellFaulted = true;
            outL = outR = 0.0f;
        }

        const float by = bypass.nextSettling();
        // Fully processing, the result is the output itself, as on the path above.
        const float finalL = by == 1.0f ? outL : rawLeft[(size_t) i] + (outL - rawLeft[(size_t) i]) * by;
        const float finalR = by == 1.0f ? outR : rawRight[(size_t) i] + (outR - rawRight[(size_t) i]) * by;
        // Two huge samples of opposite sign can still overflow in the fade.
        L[i] = std::isfinite (finalL) ? finalL : 0.0f;
        outRight[i] = std::isfinite (finalR) ? finalR : 0.0f;
    }
    smoothers.bypass = bypass;
    outputPeak = ks::peakMagnitude (L, outRight, n, outputPeak);
}

void KestoProcessor::resetPedals() noexcept
{
    for (auto& pedal : pedals)
        if (pedal != nullptr)
            pedal->reset();
}

void KestoProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    PluginState::save (parameters, uiTree, destData);
}

void KestoProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A state without a "UI" child leaves the UI tree, and so the tempo, as it was; one with
    // a "UI" child but no tempo (or a text that reads as no tempo) brings the default back.
    if (PluginState::restore (parameters, uiTree, data, sizeInBytes))
    {
        const auto stored = (double) uiTree.getProperty (PlayerTempo::uiKey, PlayerTempo::defaultBpm);
        playerTempo.set (stored > 0.0 ? stored : PlayerTempo::defaultBpm);
    }
    midiMap.readFrom (uiTree.child (MidiMap::treeType));
}

void KestoProcessor::setPlayerTempo (double bpm)
{
    if (! std::isfinite (bpm))
        return;
    playerTempo.set (bpm);
    uiTree.setProperty (PlayerTempo::uiKey, playerTempo.get());
}

//==============================================================================
// MIDI.

void KestoProcessor::handleMidi (juce::MidiBuffer& midi) noexcept
{
    // Raw bytes: a juce::MidiMessage would allocate for a long system exclusive message.
    for (const auto event : midi)
    {
        if (event.numBytes < 2)
            continue;
        const int status = event.data[0], channel = status & 0x0f;
        if ((status & 0xf0) == 0xb0 && event.numBytes >= 3)
            controllerMoved (channel, event.data[1] & 0x7f, event.data[2] & 0x7f);
        else if ((status & 0xf0) == 0xc0)
            midiMap.requestProgram (event.data[1] & 0x7f);
    }
    midi.clear(); // nothing goes out
}

void KestoProcessor::controllerMoved (int channel, int controller, int value) noexcept
{
    if (midiMap.isLearning())
    {
        midiMap.offerLearned (channel, controller);
        return;
    }
    const int target = midiMap.targetOf (channel, controller);
    if (target < 0)
        return;

    float real = 0.0f;
    auto& parameter = *parameterObjects[(size_t) target];
    if (paramTable[(size_t) target].kind == ParamKind::toggle)
    {
        const bool down = value >= 64;
        if (midiMap.switchModeOf (target) == MidiMap::SwitchMode::latching)
            real = down ? 1.0f : 0.0f;
        else if (down)
            real = rawSwitch (target) ? 0.0f : 1.0f;
        else
            return; // a momentary switch's release
    }
    else
    {
        real = parameter.convertFrom0to1 ((float) value / 127.0f); // snapped to the parameter's step
    }
    // The parameter and the raw value the blocks read, both at once: this block already hears
    // it. The host is told from the message thread (notifyHostOfMidiMoves), since telling it
    // here would take the parameter's listener lock.
    parameter.setValue (parameter.convertTo0to1 (real));
    rawParameters[(size_t) target]->store (real);
    movedByMidi[(size_t) target].store (true);
}

void KestoProcessor::notifyHostOfMidiMoves()
{
    for (int index = 0; index < paramIndex::count; ++index)
        if (movedByMidi[(size_t) index].exchange (false))
            setAsGesture (*parameterObjects[(size_t) index], rawValue (index));
}

int KestoProcessor::finishMidiLearn()
{
    const int parameter = midiMap.takeLearned();
    if (parameter >= 0)
        storeMidiMap();
    return parameter;
}

void KestoProcessor::bindMidi (int parameter, int channel, int controller)
{
    midiMap.bind (parameter, channel, controller);
    storeMidiMap();
}

void KestoProcessor::forgetMidi (int parameter)
{
    midiMap.forget (parameter);
    storeMidiMap();
}

void KestoProcessor::setMidiSwitchMode (int parameter, MidiMap::SwitchMode mode)
{
    midiMap.setSwitchMode (parameter, mode);
    storeMidiMap();
}

void KestoProcessor::storeMidiMap()
{
    uiTree.setChild (midiMap.toTree());
}
