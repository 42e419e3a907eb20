// An input audio file, read with libsndfile and checked against what its header promises.
#pragma once

#include <optional>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "RenderOptions.h"

struct sf_private_tag;

/** Opens the file itself (a file it may not read is refused before any decoder sees it),
    refuses anything but a regular file, and refuses a WAV or AIFF whose header promises
    more audio than the file holds. One thread at a time. */
class AudioInput
{
public:
    /** Throws RenderError with one clear line for a missing, unreadable, cut-short or
        undecodable file, one with more than two channels, or an unusable sample rate. */
    explicit AudioInput (const juce::File& file);
    ~AudioInput();
    AudioInput (const AudioInput&) = delete;
    AudioInput& operator= (const AudioInput&) = delete;

    double sampleRate() const noexcept { return rate; }
    int channels() const noexcept { return numChannels; }
    juce::int64 frames() const noexcept { return numFrames; }

    /** Reads the next `count` frames into channels 0 (and 1 for stereo) of `buffer` from
        sample 0. Throws RenderError when the data ends early or cannot be decoded. */
    void read (juce::AudioBuffer<float>& buffer, int count);

private:
    juce::File file;
    sf_private_tag* sound = nullptr;
    struct Source
    {
        int fd = -1;
        juce::int64 position = 0, size = 0;
    } source;
    double rate = 0.0;
    int numChannels = 0;
    juce::int64 numFrames = 0;
    juce::int64 framesRead = 0;
    std::vector<float> interleaved;
};

/** What a WAV or AIFF header says about its audio data, next to what the file holds. */
struct DeclaredLength
{
    juce::int64 claimedBytes = 0;   // the data the header announces
    juce::int64 availableBytes = 0; // the data the file really holds after the header
    double bytesPerSecond = 0.0;    // 0 when the header does not say
    juce::int64 bytesPerFrame = 1;
};

/** Walks the chunks of a RIFF/RF64 WAV or an AIFF/AIFC file open at `fd` of `fileSize`
    bytes. Nothing for other formats, or when the header marks the length as unknown
    (a streamed recording). */
std::optional<DeclaredLength> declaredLength (int fd, juce::int64 fileSize);
