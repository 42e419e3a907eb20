// KestoProcessor: block processing in sub-blocks of at most 64 samples.
#include "engine/KestoProcessor.h"

#include <cmath>

#include "dsp/BiquadLanes.h"
#include "dsp/SampleRate.h"

#include "editor/KestoEditor.h"
#include "engine/PluginState.h"
#include "pedals/PedalFactory.h"

using namespace kesto;

namespace
{
constexpr float kOffThreshold = 0.0005f;
// A float one-pole never quite reaches its target; this close to fully on, a pedal is on.
constexpr float kSettled = 1e-5f;

inline float dbToGain (float db) noexcept { return std::pow (10.0f, db / 20.0f); }
} // namespace

KestoProcessor::KestoProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "KESTOPARAMS", createParameterLayout())
{
    for (int index = 0; index < paramIndex::count; ++index)
        rawParameters.push_back (parameters.getRawParameterValue (paramId (index)));
    jassert (AudioProcessor::getParameters().size() == paramIndex::count);

    presetLibrary = std::make_unique<PresetLibrary> (parameters, createFactoryPresets(),
                                                     juce::StringArray { "bypass", "input", "output" });

    for (int p = 0; p < numPedals; ++p)
        pedals[(size_t) p] = ks::createPedal (p);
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
    s.name = soundName;
    s.subtitle = soundSubtitle;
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
        auto& sm = smoothers[(size_t) (smPedalEnable + p)];
        sm.setTimeConstant (sampleRate, 25.0);
        sm.current = sm.target = rawValue (paramIndex::pedalOn (p)) > 0.5f ? 1.0f : 0.0f;
        needsReset[(size_t) p] = false;
    }
    for (int b = 0; b < numBands; ++b)
    {
        auto& gain = smoothers[(size_t) (smBandGain + b)];
        gain.setTimeConstant (sampleRate, 20.0);
        gain.current = gain.target = 1.0f;
        auto& activity = smoothers[(size_t) (smBandActivity + b)];
        activity.setTimeConstant (sampleRate, 15.0);
        activity.current = activity.target = 1.0f;
    }
    auto& mix = smoothers[smMix];
    mix.setTimeConstant (sampleRate, 20.0);
    mix.current = mix.target = rawValue (paramIndex::mix);
    auto& input = smoothers[smInput];
    input.setTimeConstant (sampleRate, 20.0);
    input.current = input.target = dbToGain (rawValue (paramIndex::input));
    auto& output = smoothers[smOutput];
    output.setTimeConstant (sampleRate, 20.0);
    output.current = output.target = dbToGain (rawValue (paramIndex::output));
    auto& bypass = smoothers[smBypass];
    bypass.setTimeConstant (sampleRate, 15.0);
    bypass.current = bypass.target = rawValue (paramIndex::bypass) > 0.5f ? 0.0f : 1.0f;
    wasBypassed = false;

    splitters.prepare (sampleRate);
    meters.prepare (sampleRate);
}

void KestoProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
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

    auto& bypass = smoothers[smBypass];
    bypass.target = rawValue (paramIndex::bypass) > 0.5f ? 0.0f : 1.0f;

    if (bypass.target < 0.5f && bypass.current < kOffThreshold)
    {
        bypass.current = 0.0f;
        wasBypassed = true;
        // The input passes untouched, except samples that are not finite: they become silence.
        float peak = 0.0f;
        if (! buffer.hasBeenCleared())
            for (int ch = 0; ch < std::min (2, numChannels); ++ch)
            {
                float* samples = buffer.getWritePointer (ch);
                for (int i = 0; i < numSamples; ++i)
                {
                    if (! std::isfinite (samples[i]))
                        samples[i] = 0.0f;
                    peak = std::max (peak, std::abs (samples[i]));
                }
            }
        meters.bypassedBlock (peak);
        return;
    }

    if (wasBypassed)
    {
        for (auto& pedal : pedals)
            if (pedal != nullptr)
                pedal->reset();
        splitters.clear();
        wasBypassed = false;
    }

    HostTime host;
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
        {
            // A host's tempo and position are used only when they are usable numbers.
            if (const auto bpm = position->getBpm(); bpm && *bpm > 0.0 && *bpm < 10000.0)
                host.bpm = *bpm;
            if (const auto ppq = position->getPpqPosition(); ppq && std::abs (*ppq) < 1e12)
                host.positionQuarterNotes = *ppq;
            host.playing = position->getIsPlaying();
        }
    PublishedValues::publish (published.tempo, (float) host.bpm);

    chain = decodeOrder ((int) rawValue (paramIndex::order));
    for (int p = 0; p < numPedals; ++p)
        for (int k = 0; k < numKnobsPerPedal; ++k)
            baseKnobs[(size_t) (p * numKnobsPerPedal + k)] = rawValue (paramIndex::knob (p, k));
    for (int i = 0; i < numLfos; ++i)
    {
        auto& set = lfoSettings[(size_t) i];
        set.shape = (int) rawValue (paramIndex::lfoShape (i));
        set.rate = (int) rawValue (paramIndex::lfoRate (i));
        set.target = (int) rawValue (paramIndex::lfoTarget (i));
        set.depth = rawValue (paramIndex::lfoDepth (i));
    }

    bool anySolo = false;
    for (int b = 0; b < numBands; ++b)
        anySolo = anySolo || rawValue (paramIndex::bandSolo (b)) > 0.5f;
    for (int b = 0; b < numBands; ++b)
    {
        const bool solo = rawValue (paramIndex::bandSolo (b)) > 0.5f;
        const bool mute = rawValue (paramIndex::bandMute (b)) > 0.5f;
        const bool active = anySolo ? solo : ! mute;
        smoothers[(size_t) (smBandActivity + b)].target = active ? 1.0f : 0.0f;
        smoothers[(size_t) (smBandGain + b)].target = dbToGain (rawValue (paramIndex::bandGain (b)));
    }
    for (int p = 0; p < numPedals; ++p)
        smoothers[(size_t) (smPedalEnable + p)].target = rawValue (paramIndex::pedalOn (p)) > 0.5f ? 1.0f : 0.0f;
    smoothers[smMix].target = rawValue (paramIndex::mix);
    smoothers[smInput].target = dbToGain (rawValue (paramIndex::input));
    smoothers[smOutput].target = dbToGain (rawValue (paramIndex::output));

    float inputPeak = 0.0f, outputPeak = 0.0f;
    for (int offset = 0; offset < numSamples; offset += subBlockSize)
        processSubBlock (left, right, offset, std::min (subBlockSize, numSamples - offset), host, inputPeak, outputPeak);

    meters.endBlock (numSamples, currentSampleRate, inputPeak, outputPeak);
}

void KestoProcessor::processSubBlock (float* left, float* right, int offset, int n, const HostTime& host,
                                      float& inputPeak, float& outputPeak) noexcept
{
    float* L = left + offset;
    float* R = right != nullptr ? right + offset : nullptr;

    lfoBank.update (offset, n, currentSampleRate, host, lfoSettings, baseKnobs, modulatedKnobs);
    for (int i = 0; i < numLfos; ++i)
        PublishedValues::publish (published.lfoValue[(size_t) i], lfoBank.lfos[(size_t) i].value);
    for (int k = 0; k < numKnobSlots; ++k)
        PublishedValues::publish (published.modulatedKnob[(size_t) k], modulatedKnobs[(size_t) k]);

    // Samples that are not finite enter as silence: the bypass fade below mixes the raw input
    // back in, and nothing downstream could ever get rid of a NaN.
    for (int i = 0; i < n; ++i)
    {
        const float l = L[i], r = R != nullptr ? R[i] : l;
        rawLeft[(size_t) i] = std::isfinite (l) ? l : 0.0f;
        rawRight[(size_t) i] = std::isfinite (r) ? r : 0.0f;
    }

    float* dryL = dryLeft.data();
    float* dryR = dryRight.data();
    auto input = smoothers[smInput]; // a local copy: the buffer writes below cannot alias it
    for (int i = 0; i < n; ++i)
    {
        const float g = input.next();
        dryL[i] = rawLeft[(size_t) i] * g;
        dryR[i] = rawRight[(size_t) i] * g;
    }
    smoothers[smInput] = input;

    inputPeak = ks::peakMagnitude (dryL, dryR, n, inputPeak);

    float* wetL = wetLeft.data();
    float* wetR = wetRight.data();
    std::copy (dryL, dryL + n, wetL);
    std::copy (dryR, dryR + n, wetR);

    for (int position = 0; position < numPedals; ++position)
    {
        const int p = chain[(size_t) position];
        auto* pedal = pedals[(size_t) p].get();
        if (pedal == nullptr)
            continue;
        auto& enable = smoothers[(size_t) (smPedalEnable + p)];
        if (enable.target < 0.5f && enable.current < kOffThreshold)
        {
            needsReset[(size_t) p] = true;
            meters.pedalSkipped (p);
            continue;
        }
        if (needsReset[(size_t) p])
        {
            pedal->reset();
            needsReset[(size_t) p] = false;
        }
        float peak = 0.0f;
        if (enable.target > 0.5f && enable.current > 1.0f - kSettled)
        {
            // Fully on: the pedal works in place. The fade would only mix in a trace of dry.
            enable.current = 1.0f;
            pedal->process (wetL, wetR, n, modulatedKnobs.data() + p * numKnobsPerPedal, host.bpm);
            peak = ks::peakMagnitude (wetL, wetR, n);
        }
        else
        {
            std::copy (wetL, wetL + n, pedalInLeft.begin());
            std::copy (wetR, wetR + n, pedalInRight.begin());
            pedal->process (wetL, wetR, n, modulatedKnobs.data() + p * numKnobsPerPedal, host.bpm);
            auto fade = enable; // a local copy: the buffer writes below cannot alias it
            for (int i = 0; i < n; ++i)
            {
                const float e = fade.next();
                wetL[i] = pedalInLeft[(size_t) i] + (wetL[i] - pedalInLeft[(size_t) i]) * e;
                wetR[i] = pedalInRight[(size_t) i] + (wetR[i] - pedalInRight[(size_t) i]) * e;
                peak = std::max (peak, std::max (std::abs (wetL[i]), std::abs (wetR[i])));
            }
            enable = fade;
        }
        meters.pedalProcessed (p, peak);
    }

    // Hot-loop state in locals (written back below), so that the output writes cannot alias it.
    // The four bands' activity and gain smoothers step as the lanes of one vector each.
    using ks::Vec4;
    Vec4 activity, activityTarget, gain, gainTarget;
    for (int b = 0; b < numBands; ++b)
    {
        activity[b] = smoothers[(size_t) (smBandActivity + b)].current;
        activityTarget[b] = smoothers[(size_t) (smBandActivity + b)].target;
        gain[b] = smoothers[(size_t) (smBandGain + b)].current;
        gainTarget[b] = smoothers[(size_t) (smBandGain + b)].target;
    }
    const float activityCoeff = smoothers[smBandActivity].coeff, gainCoeff = smoothers[smBandGain].coeff;
    auto mix = smoothers[smMix];
    auto output = smoothers[smOutput];
    auto bypass = smoothers[smBypass];
    QuadBandSplitter split = splitters;
    float* outRight = R != nullptr ? R : monoRight.data(); // a mono output still meters both sides
    Vec4 bands[numBands];

    // Two passes: the bands and their mix first, then the safety check and the bypass fade.
    Vec4 mixed[subBlockSize];
    for (int i = 0; i < n; ++i)
    {
        split.split (Vec4 { dryL[i], dryR[i], wetL[i], wetR[i] }, bands);
        activity = activity + (activityTarget - activity) * activityCoeff;
        gain = gain + (gainTarget - gain) * gainCoeff;
        const float m = mix.next();
        const float o = output.next();

        // Lanes 0 and 1 (left and right) carry the sums; the bands add up in order.
        Vec4 dry0 {}, banded {};
        for (int b = 0; b < numBands; ++b)
        {
            const Vec4 dry = ks::lowHalfTwice (bands[b]);
            const Vec4 wet = ks::highHalfTwice (bands[b]);
            dry0 += dry;
            banded += dry + activity[b] * (gain[b] * wet - dry);
        }
        mixed[i] = o * (dry0 + m * (banded - dry0));
    }

    bool faulted = false;
    for (int i = 0; i < n; ++i)
    {
        float outL = mixed[i][0], outR = mixed[i][1];
        if (! std::isfinite (outL) || ! std::isfinite (outR))
        {
            // One bad value must not keep a feedback path ringing: silence it and reset.
            // The crossovers are cleared too, since a NaN in their state would never leave.
            if (! faulted)
            {
                for (auto& pedal : pedals)
                    if (pedal != nullptr)
                        pedal->reset();
                split.clear();
                faulted = true;
            }
            outL = outR = 0.0f;
        }

        const float by = bypass.next();
        const float finalL = rawLeft[(size_t) i] + (outL - rawLeft[(size_t) i]) * by;
        const float finalR = rawRight[(size_t) i] + (outR - rawRight[(size_t) i]) * by;
        // Two huge samples of opposite sign can still overflow in the fade.
        L[i] = std::isfinite (finalL) ? finalL : 0.0f;
        outRight[i] = std::isfinite (finalR) ? finalR : 0.0f;
    }
    outputPeak = ks::peakMagnitude (L, outRight, n, outputPeak);
    meters.pushOutput (L, outRight, n);

    splitters = split;
    for (int b = 0; b < numBands; ++b)
    {
        smoothers[(size_t) (smBandActivity + b)].current = activity[b];
        smoothers[(size_t) (smBandGain + b)].current = gain[b];
    }
    smoothers[smMix] = mix;
    smoothers[smOutput] = output;
    smoothers[smBypass] = bypass;
}

void KestoProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    PluginState::save (parameters, uiTree, destData);
}

void KestoProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    PluginState::restore (parameters, uiTree, data, sizeInBytes);
}

juce::AudioProcessorEditor* KestoProcessor::createEditor()
{
    return new KestoEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KestoProcessor();
}
