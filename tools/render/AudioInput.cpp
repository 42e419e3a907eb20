// AudioInput: open, check the header's promise against the file, decode with libsndfile.
#include "AudioInput.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The full path in single quotes, for error messages.
juce::String quoted (const juce::File& f) { return "'" + f.getFullPathName() + "'"; }

// Reads exactly the requested bytes at position with pread, which leaves the descriptor's own
// offset alone; retries on EINTR and gives false on an error or on reaching end of file first.
bool readAt (int fd, juce::int64 position, void* destination, size_t bytes)
{
    auto* out = static_cast<char*> (destination);
    while (bytes > 0)
    {
        const auto n = ::pread (fd, out, bytes, (off_t) position);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        position += n;
        bytes -= (size_t) n;
    }
    return true;
}

using Byte = unsigned char;
// Little-endian readers built from two-byte halves; b must hold 2, 4 or 8 bytes.
juce::uint32 le16 (const Byte* b) { return (juce::uint32) b[0] | (juce::uint32) b[1] << 8; }
juce::uint32 le32 (const Byte* b) { return le16 (b) | le16 (b + 2) << 16; }
juce::uint64 le64 (const Byte* b) { return (juce::uint64) le32 (b) | (juce::uint64) le32 (b + 4) << 32; }
// Big-endian readers, as AIFF stores its fields.
juce::uint32 be16 (const Byte* b) { return (juce::uint32) b[0] << 8 | (juce::uint32) b[1]; }
juce::uint32 be32 (const Byte* b) { return be16 (b) << 16 | be16 (b + 2); }
// Compares a four-byte chunk id; id must have at least four characters.
bool is (const Byte* b, const char* id) { return std::memcmp (b, id, 4) == 0; }

/** AIFF's 80-bit extended sample rate. */
double extended80 (const Byte* b)
{
    // The sign bit is dropped, and since the 64-bit mantissa is read as an integer the bias of
    // 16383 grows by 63: bytes 40 0E AC 44 then zeros give exponent 16398−16383−63 = −48 on
    // mantissa 0xAC44 shifted left 48, so the rate is 0xAC44 = 44100.
    const int exponent = (int) ((b[0] & 0x7f) << 8 | b[1]) - 16383 - 63;
    juce::uint64 mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = mantissa << 8 | b[2 + i];
    return std::ldexp ((double) mantissa, exponent);
}

// Walks at most this many chunks: a real file has a handful.
constexpr int maxChunks = 10000;

// Walks chunks from just after the 12-byte RIFF header to the data chunk, which ends the walk;
// ds64 and fmt fields are used only if met before it. Running out of file or chunks first gives
// nullopt.
std::optional<DeclaredLength> wavLength (int fd, juce::int64 fileSize, bool rf64)
{
    juce::int64 ds64DataSize = -1;
    DeclaredLength d;
    juce::int64 position = 12;
    for (int i = 0; i < maxChunks && position + 8 <= fileSize; ++i)
    {
        Byte header[8];
        if (! readAt (fd, position, header, sizeof (header)))
            return std::nullopt;
        const juce::uint32 size = le32 (header + 4);
        if (is (header, "ds64"))
        {
            Byte body[16];
            if (readAt (fd, position + 8, body, sizeof (body)))
                ds64DataSize = (juce::int64) std::min<juce::uint64> (le64 (body + 8), (juce::uint64) INT64_MAX);
        }
        else if (is (header, "fmt "))
        {
            Byte body[16];
            if (readAt (fd, position + 8, body, sizeof (body)))
            {
                d.bytesPerSecond = le32 (body + 8);
                // Block align, kept at least 1 so a file holding exactly what it claims never
                // counts as missing a frame.
                d.bytesPerFrame = std::max<juce::int64> (1, le16 (body + 12));
            }
        }
        else if (is (header, "data"))
        {
            // Everything after the data header counts as available, including any chunks that
            // follow it.
            d.availableBytes = fileSize - (position + 8);
            // In RF64 and BW64, a data size of 0xffffffff points to ds64, which must already have
            // been read.
            if (rf64 && size == 0xffffffff)
            {
                if (ds64DataSize < 0)
                    return std::nullopt;
                d.claimedBytes = ds64DataSize;
            }
            else if (! rf64 && size >= 0x7fff0000u)
                return std::nullopt; // a recorder that could not go back to write the length
            else
                d.claimedBytes = size;
            return d;
        }
        // Chunks are padded to an even size: a 3-byte chunk at 12 puts the next header at 12+8+3+1
        // = 24.
        position += 8 + (juce::int64) size + (size & 1);
    }
    return std::nullopt;
}

// Unlike the WAV walk, this reads every chunk to the end, so a COMM placed after SSND is still
// used.
std::optional<DeclaredLength> aiffLength (int fd, juce::int64 fileSize, bool aifc)
{
    juce::int64 frames = -1, frameBytes = 0, soundClaim = -1, soundAvailable = -1;
    double rate = 0.0;
    juce::int64 position = 12;
    for (int i = 0; i < maxChunks && position + 8 <= fileSize; ++i)
    {
        Byte header[8];
        if (! readAt (fd, position, header, sizeof (header)))
            return std::nullopt;
        const juce::uint32 size = be32 (header + 4);
        if (is (header, "COMM"))
        {
            // COMM holds channels (2 bytes), frames (4), bits (2) and the 10-byte rate; AIFC adds
            // a four-character coding at offset 18.
            Byte body[22] {};
            if (! readAt (fd, position + 8, body, aifc ? 22 : 18))
                return std::nullopt;
            const auto channels = (juce::int64) be16 (body);
            frames = be32 (body + 2);
            const auto bits = (juce::int64) be16 (body + 6);
            rate = extended80 (body + 8);
            // Bits rounded up to whole bytes: 24 gives 3, 12 gives 2.
            juce::int64 sampleBytes = (bits + 7) / 8;
            if (aifc)
            {
                const auto coding = juce::String::fromUTF8 ((const char*) body + 18, 4).toLowerCase();
                if (coding == "fl32")
                    sampleBytes = 4;
                else if (coding == "fl64")
                    sampleBytes = 8;
                else if (coding == "ulaw" || coding == "alaw")
                    sampleBytes = 1;
                else if (! juce::StringArray { "none", "sowt", "twos", "raw ", "in24", "in32" }.contains (coding))
                    sampleBytes = 0; // compressed: no fixed size per frame
            }
            // Stereo 16-bit gives 4 bytes a frame; a compressed coding gives 0, which later drops
            // the frame-count claim.
            frameBytes = channels * sampleBytes;
        }
        else if (is (header, "SSND"))
        {
            Byte body[4];
            if (! readAt (fd, position + 8, body, sizeof (body)))
                return std::nullopt;
            const juce::int64 offset = be32 (body);
            // SSND's size includes its 8 bytes of offset and block-size fields, and the audio
            // starts offset bytes after them.
            soundClaim = (juce::int64) size - 8 - offset;
            soundAvailable = fileSize - (position + 16 + offset);
        }
        position += 8 + (juce::int64) size + (size & 1);
    }
    // Without an SSND chunk nothing can be checked, so the caller skips the length check.
    if (soundAvailable < 0)
        return std::nullopt;
    DeclaredLength d;
    d.availableBytes = soundAvailable;
    // The larger claim wins: 1000 stereo 16-bit frames claim 4000 bytes even if SSND declares
    // less.
    d.claimedBytes = std::max<juce::int64> (soundClaim, frames > 0 && frameBytes > 0 ? frames * frameBytes : 0);
    d.bytesPerFrame = std::max<juce::int64> (1, frameBytes);
    // Zero when no frame size is known or the rate is not finite; the caller then reports bytes
    // instead of seconds.
    d.bytesPerSecond = frameBytes > 0 && std::isfinite (rate) ? rate * (double) frameBytes : 0.0;
    return d;
}

/** The encoding named in a WAV file's "fmt " chunk (the sub-format of an extensible one). */
std::optional<juce::uint32> wavEncoding (int fd, juce::int64 fileSize)
{
    Byte head[12];
    // Any container whose form type is WAVE qualifies, whatever its first tag.
    if (fileSize < 12 || ! readAt (fd, 0, head, sizeof (head)) || ! is (head + 8, "WAVE"))
        return std::nullopt;
    juce::int64 position = 12;
    for (int i = 0; i < maxChunks && position + 8 <= fileSize; ++i)
    {
        Byte header[8];
        if (! readAt (fd, position, header, sizeof (header)))
            return std::nullopt;
        if (is (header, "fmt "))
        {
            Byte body[26];
            if (! readAt (fd, position + 8, body, 2))
                return std::nullopt;
            const auto tag = le16 (body);
            // 0xfffe is the extensible format, whose sub-format GUID starts at offset 24 with the
            // real tag in its first two bytes; if that longer read fails, 0xfffe itself is
            // returned.
            if (tag == 0xfffe && readAt (fd, position + 8, body, sizeof (body)))
                return le16 (body + 24);
            return tag;
        }
        const auto size = le32 (header + 4);
        position += 8 + (juce::int64) size + (size & 1);
    }
    return std::nullopt;
}

// PCM, MS ADPCM, float, A-law, µ-law, IMA ADPCM, GSM 6.10, MPEG, MP3.
bool isDecodable (juce::uint32 tag)
{
    // Any tag not listed, including the extensible 0xfffe, counts as not decodable.
    for (const juce::uint32 known : { 0x01u, 0x02u, 0x03u, 0x06u, 0x07u, 0x11u, 0x31u, 0x50u, 0x55u })
        if (tag == known)
            return true;
    return false;
}

juce::String encodingName (juce::uint32 tag)
{
    switch (tag)
    {
        case 0x0002: return "MS ADPCM";
        case 0x0011: return "IMA ADPCM";
        case 0x0031: return "GSM 6.10";
        case 0x0050: return "MPEG";
        case 0x0055: return "MP3";
        case 0x00ff: case 0x1610: return "AAC";
        case 0x0160: case 0x0161: case 0x0162: case 0x0163: return "Windows Media Audio";
        case 0x2000: return "AC-3";
        case 0x2001: return "DTS";
        default: break;
    }
    // Unnamed tags appear as four hex digits, so tag 0x22 gives "format tag 0x0022".
    return "format tag 0x" + juce::String::toHexString ((int) tag).paddedLeft ('0', 4);
}

juce::String secondsText (juce::int64 bytes, double bytesPerSecond)
{
    // One decimal place: 176400 bytes at 88200 bytes a second gives "2.0 s"; called only with a
    // positive rate.
    return juce::String ((double) bytes / bytesPerSecond, 1) + " s";
}
} // namespace

// Only RIFF, RF64 and BW64 WAVE files and AIFF or AIFC files are measured; anything else, FLAC
// included, gets nullopt and skips the length check.
std::optional<DeclaredLength> declaredLength (int fd, juce::int64 fileSize)
{
    Byte head[12];
    if (fileSize < 12 || ! readAt (fd, 0, head, sizeof (head)))
        return std::nullopt;
    if ((is (head, "RIFF") || is (head, "RF64") || is (head, "BW64")) && is (head + 8, "WAVE"))
        return wavLength (fd, fileSize, ! is (head, "RIFF"));
    if (is (head, "FORM") && (is (head + 8, "AIFF") || is (head + 8, "AIFC")))
        return aiffLength (fd, fileSize, is (head + 8, "AIFC"));
    return std::nullopt;
}

// The path is stat'ed first, so a missing file, a folder or a pipe gets its own message before any
// open.
AudioInput::AudioInput (const juce::File& f) : file (f)
{
    const auto path = file.getFullPathName().toStdString();
    struct stat info {};
    if (::stat (path.c_str(), &info) != 0)
        throw RenderError ("cannot read " + quoted (file) + ": "
                           + (errno == ENOENT ? juce::String ("no such file") : juce::String (std::strerror (errno)).toLowerCase()));
    if (S_ISDIR (info.st_mode))
        throw RenderError ("cannot read " + quoted (file) + ": it is a folder");
    if (! S_ISREG (info.st_mode))
        throw RenderError ("cannot read " + quoted (file) + ": not a regular file (a pipe or a device); save it to a file first");

    // O_CLOEXEC keeps the descriptor out of child processes.
    source.fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
    if (source.fd < 0)
        throw RenderError ("cannot read " + quoted (file) + ": " + juce::String (std::strerror (errno)).toLowerCase());
    struct stat opened {};
    ::fstat (source.fd, &opened);
    // Size comes from the opened descriptor, so every check uses the file actually being read.
    source.size = opened.st_size;

    // A header promising more than the file holds would otherwise decode as silence.
    if (const auto d = declaredLength (source.fd, source.size); d && d->claimedBytes - d->availableBytes >= d->bytesPerFrame)
    {
        ::close (source.fd);
        // The constructor is about to throw, so the destructor will not run and the descriptor
        // must be closed here.
        source.fd = -1;
        // Refused only when at least one whole frame is missing: with 4-byte frames and a claim of
        // 400000, 399998 available passes; with 300000 available at 176400 bytes a second, the
        // message reads 2.3 s promised and 1.7 s held.
        const auto available = std::max<juce::int64> (0, d->availableBytes);
        throw RenderError ("cannot read " + quoted (file) + ": the file is cut short: its header promises "
                           + (d->bytesPerSecond > 0.0 ? secondsText (d->claimedBytes, d->bytesPerSecond) + " of audio but it holds "
                                                            + secondsText (available, d->bytesPerSecond)
                                                      : juce::String (d->claimedBytes) + " bytes of audio but it holds "
                                                            + juce::String (available)));
    }

    // libsndfile reads through the descriptor opened here, never by a path of its own.
    static SF_VIRTUAL_IO io {
        [] (void* user) -> sf_count_t { return static_cast<Source*> (user)->size; },
        [] (sf_count_t offset, int whence, void* user) -> sf_count_t
        {
            // The callback table is static and shared by every AudioInput; each instance reaches
            // its own Source only through the user pointer passed to sf_open_virtual.
            auto& s = *static_cast<Source*> (user);
            // SEEK_SET and any unknown whence count from 0; seeking past the end is allowed, and a
            // negative target gives −1.
            const juce::int64 base = whence == SEEK_CUR ? s.position : whence == SEEK_END ? s.size : 0;
            if (base + offset < 0)
                return -1;
            s.position = base + offset;
            return s.position;
        },
        [] (void* destination, sf_count_t count, void* user) -> sf_count_t
        {
            // Returns a short count at end of file or on error; the write callback always returns
            // 0, as the file is only read.
            auto& s = *static_cast<Source*> (user);
            sf_count_t done = 0;
            while (done < count)
            {
                const auto n = ::pread (s.fd, static_cast<char*> (destination) + done, (size_t) (count - done), (off_t) s.position);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                done += n;
                s.position += n;
            }
            return done;
        },
        [] (const void*, sf_count_t, void*) -> sf_count_t { return 0; },
        [] (void* user) -> sf_count_t { return static_cast<Source*> (user)->position; }
    };

    SF_INFO format {};
    sound = sf_open_virtual (&io, SFM_READ, &format, &source);
    if (sound == nullptr)
    {
        // With a null handle, sf_strerror gives the error from the failed open.
        juce::String why (sf_strerror (nullptr));
        why = why.trimCharactersAtEnd (".");
        // Only a WAV whose tag is outside isDecodable gets its encoding named, as in "its
        // encoding, AC-3, is not supported".
        if (const auto tag = wavEncoding (source.fd, source.size); tag && ! isDecodable (*tag))
            why = "its encoding, " + encodingName (*tag) + ", is not supported; " + why;
        ::close (source.fd);
        source.fd = -1;
        throw RenderError ("cannot read " + quoted (file) + ": not a readable WAV, FLAC or AIFF file (" + why + ")");
    }
    rate = format.samplerate;
    numChannels = format.channels;
    numFrames = format.frames;

    // Closes the libsndfile handle and the descriptor before throwing, since a throwing
    // constructor never reaches the destructor.
    auto refuse = [this] (const juce::String& message)
    {
        sf_close (sound);
        sound = nullptr;
        ::close (source.fd);
        source.fd = -1;
        throw RenderError (message);
    };
    if (numChannels < 1 || numChannels > 2)
        refuse ("cannot render " + quoted (file) + ": it has " + juce::String (numChannels)
                + " channels; KESTO takes mono or stereo");
    // Negated so that a NaN rate is refused too.
    if (! (rate >= 1000.0 && rate <= 768000.0))
        refuse ("cannot render " + quoted (file) + ": unsupported sample rate " + juce::String (rate));
    // A negative frame count or SF_COUNT_MAX is refused as an unknown length.
    if (numFrames < 0 || numFrames >= SF_COUNT_MAX)
        refuse ("cannot read " + quoted (file) + ": its length is unknown");
}

AudioInput::~AudioInput()
{
    // Each resource is closed only if it is still open.
    if (sound != nullptr)
        sf_close (sound);
    if (source.fd >= 0)
        ::close (source.fd);
}

void AudioInput::read (juce::AudioBuffer<float>& buffer, int count)
{
    // Precondition: the buffer holds count samples and at least as many channels as the file.
    jassert (count <= buffer.getNumSamples() && buffer.getNumChannels() >= numChannels);
    // The interleaved scratch holds count frames times channels and is reused across calls.
    interleaved.resize ((size_t) count * (size_t) numChannels);
    const auto got = sf_readf_float (sound, interleaved.data(), count);
    // Any short read throws; a libsndfile error is reported as damage, otherwise the time reached
    // is given: at 48000 Hz, 96000 frames already read plus 24000 got gives 2.50 s.
    if (got != count)
    {
        const auto error = sf_error (sound);
        throw RenderError ("cannot read " + quoted (file) + ": "
                           + (error != SF_ERR_NO_ERROR ? "the audio data is damaged or cut short ("
                                                             + juce::String (sf_strerror (sound)).fromLastOccurrenceOf ("Error : ", false, false).trimCharactersAtEnd (".") + ")"
                                                       : "the audio data ends early, at " + juce::String ((double) (framesRead + std::max<sf_count_t> (0, got)) / rate, 2)
                                                             + " s of " + juce::String ((double) numFrames / rate, 2) + " s"));
    }
    // framesRead advances only after a full read.
    framesRead += count;
    // De-interleaves: frame i of channel ch sits at i×channels+ch; for a mono file, buffer
    // channels after 0 are left as they were.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* out = buffer.getWritePointer (ch);
        for (int i = 0; i < count; ++i)
            out[i] = interleaved[(size_t) i * (size_t) numChannels + (size_t) ch];
    }
}
