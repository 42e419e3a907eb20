// kesto_jack_rig: plays a file into JACK ports and records other ports, sample-aligned, for the
// end-to-end tests; it can also close an X window the way a user's click on its close button
// does.
//
//   kesto_jack_rig play IN.wav OUT.wav SEND_L SEND_R RECEIVE_L RECEIVE_R [LEAD_SECONDS]
//   kesto_jack_rig window-manager      (stays running; before the window opens)
//   kesto_jack_rig close-window TITLE
//   kesto_jack_rig midi PORT BYTE...   (bytes in hex: "b0 14 7f c0 0c")
//
// play: two clients, one sending and one receiving, so that the graph runs sender -> tested
// client -> receiver within one cycle. After LEAD_SECONDS of silence (the tested client
// settles), the file goes out from the start of a cycle; the receiver keeps what arrives from
// that same cycle on, as long as the file. Waits up to 20 s for the ports to appear.
//
// midi: a MIDI client that connects to PORT, sends the messages in one cycle a few cycles after
// connecting (so the connection is in the graph), and leaves a few cycles later.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <sndfile.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct Rig
{
    std::vector<float> input[2], output[2];
    size_t length = 0;
    jack_client_t* sender = nullptr;
    jack_client_t* receiver = nullptr;
    jack_port_t* out[2] {};
    jack_port_t* in[2] {};
    jack_nframes_t leadFrames = 0;

    jack_nframes_t silentSoFar = 0;  // sender thread
    size_t sent = 0;                 // sender thread
    std::atomic<int64_t> startFrame { -1 };
    size_t received = 0;             // receiver thread
    std::atomic<bool> done { false };
};

int sendBlock (jack_nframes_t frames, void* arg)
{
    auto& rig = *static_cast<Rig*> (arg);
    float* channel[2] { static_cast<float*> (jack_port_get_buffer (rig.out[0], frames)),
                        static_cast<float*> (jack_port_get_buffer (rig.out[1], frames)) };
    for (auto* c : channel)
        std::memset (c, 0, frames * sizeof (float));
    if (rig.startFrame.load() < 0)
    {
        if (rig.silentSoFar < rig.leadFrames)
        {
            rig.silentSoFar += frames;
            return 0;
        }
        rig.startFrame.store ((int64_t) jack_last_frame_time (rig.sender));
    }
    for (jack_nframes_t i = 0; i < frames && rig.sent < rig.length; ++i, ++rig.sent)
        for (int c = 0; c < 2; ++c)
            channel[c][i] = rig.input[c][rig.sent];
    return 0;
}

int receiveBlock (jack_nframes_t frames, void* arg)
{
    auto& rig = *static_cast<Rig*> (arg);
    const int64_t start = rig.startFrame.load();
    if (start < 0 || rig.done.load() || (int64_t) jack_last_frame_time (rig.receiver) < start)
        return 0;
    const float* channel[2] { static_cast<const float*> (jack_port_get_buffer (rig.in[0], frames)),
                              static_cast<const float*> (jack_port_get_buffer (rig.in[1], frames)) };
    for (jack_nframes_t i = 0; i < frames && rig.received < rig.length; ++i, ++rig.received)
        for (int c = 0; c < 2; ++c)
            rig.output[c][rig.received] = channel[c][i];
    if (rig.received == rig.length)
        rig.done.store (true);
    return 0;
}

bool readStereo (const char* path, Rig& rig, int& rate)
{
    SF_INFO info {};
    SNDFILE* f = sf_open (path, SFM_READ, &info);
    if (f == nullptr || info.channels < 1 || info.channels > 2)
        return false;
    std::vector<float> frames ((size_t) info.frames * (size_t) info.channels);
    sf_readf_float (f, frames.data(), info.frames);
    sf_close (f);
    rig.length = (size_t) info.frames;
    for (int c = 0; c < 2; ++c)
    {
        rig.input[c].resize (rig.length);
        rig.output[c].assign (rig.length, 0.0f);
        for (size_t i = 0; i < rig.length; ++i)
            rig.input[c][i] = frames[i * (size_t) info.channels + (size_t) (c % info.channels)];
    }
    rate = info.samplerate;
    return true;
}

bool writeStereo (const char* path, const Rig& rig, int rate)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open (path, SFM_WRITE, &info);
    if (f == nullptr)
        return false;
    std::vector<float> frames (rig.length * 2);
    for (size_t i = 0; i < rig.length; ++i)
        for (int c = 0; c < 2; ++c)
            frames[i * 2 + (size_t) c] = rig.output[c][i];
    sf_writef_float (f, frames.data(), (sf_count_t) rig.length);
    sf_close (f);
    return true;
}

bool waitForPorts (jack_client_t* client, const std::vector<std::string>& names, double seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    for (;;)
    {
        bool all = true;
        for (const auto& n : names)
            all = all && jack_port_by_name (client, n.c_str()) != nullptr;
        if (all)
            return true;
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
}

int play (int argc, char** argv)
{
    if (argc < 8)
        return 2;
    Rig rig;
    int rate = 0;
    if (! readStereo (argv[2], rig, rate))
    {
        std::fprintf (stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    const std::vector<std::string> sendTo { argv[4], argv[5] }, receiveFrom { argv[6], argv[7] };
    const double lead = argc > 8 ? std::atof (argv[8]) : 0.5;

    rig.sender = jack_client_open ("kesto-rig-send", JackNoStartServer, nullptr);
    rig.receiver = jack_client_open ("kesto-rig-receive", JackNoStartServer, nullptr);
    if (rig.sender == nullptr || rig.receiver == nullptr)
    {
        std::fprintf (stderr, "no JACK server\n");
        return 1;
    }
    if ((int) jack_get_sample_rate (rig.sender) != rate)
    {
        std::fprintf (stderr, "the file is at %d Hz, the server at %u Hz\n", rate, jack_get_sample_rate (rig.sender));
        return 1;
    }
    rig.leadFrames = (jack_nframes_t) (lead * rate);
    for (int c = 0; c < 2; ++c)
    {
        rig.out[c] = jack_port_register (rig.sender, c == 0 ? "out_1" : "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        rig.in[c] = jack_port_register (rig.receiver, c == 0 ? "in_1" : "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    jack_set_process_callback (rig.sender, sendBlock, &rig);
    jack_set_process_callback (rig.receiver, receiveBlock, &rig);
    std::vector<std::string> all = sendTo;
    all.insert (all.end(), receiveFrom.begin(), receiveFrom.end());
    if (! waitForPorts (rig.sender, all, 20.0))
    {
        std::fprintf (stderr, "the ports to play into and record from did not appear\n");
        return 1;
    }
    jack_activate (rig.receiver);
    for (int c = 0; c < 2; ++c)
        jack_connect (rig.receiver, receiveFrom[(size_t) c].c_str(), jack_port_name (rig.in[c]));
    // The receiver is connected first; the sender's lead of silence covers its own connecting.
    jack_activate (rig.sender);
    for (int c = 0; c < 2; ++c)
        jack_connect (rig.sender, jack_port_name (rig.out[c]), sendTo[(size_t) c].c_str());

    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double> (lead + 30.0 + (double) rig.length / rate);
    while (! rig.done.load() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    jack_client_close (rig.sender);
    jack_client_close (rig.receiver);
    if (! rig.done.load())
    {
        std::fprintf (stderr, "recorded %zu of %zu samples before giving up\n", rig.received, rig.length);
        return 1;
    }
    return writeStereo (argv[3], rig, rate) ? 0 : 1;
}

struct MidiSender
{
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    std::vector<std::vector<unsigned char>> messages;
    std::atomic<bool> connected { false };
    int cyclesConnected = 0; // process thread
    std::atomic<int> cyclesSent { -1 };
};

int sendMidiBlock (jack_nframes_t frames, void* arg)
{
    auto& sender = *static_cast<MidiSender*> (arg);
    void* buffer = jack_port_get_buffer (sender.port, frames);
    jack_midi_clear_buffer (buffer);
    if (! sender.connected.load())
        return 0;
    if (sender.cyclesSent.load() >= 0)
    {
        sender.cyclesSent.fetch_add (1);
        return 0;
    }
    if (++sender.cyclesConnected < 4)
        return 0;
    for (const auto& m : sender.messages)
        jack_midi_event_write (buffer, 0, m.data(), m.size());
    sender.cyclesSent.store (0);
    return 0;
}

int sendMidi (int argc, char** argv)
{
    if (argc < 4)
        return 2;
    MidiSender sender;
    for (int i = 3; i < argc; ++i)
    {
        const auto byte = (unsigned char) std::strtoul (argv[i], nullptr, 16);
        if ((byte & 0x80) != 0 || sender.messages.empty())
            sender.messages.emplace_back();
        sender.messages.back().push_back (byte);
    }
    sender.client = jack_client_open ("kesto-rig-midi", JackNoStartServer, nullptr);
    if (sender.client == nullptr)
    {
        std::fprintf (stderr, "no JACK server\n");
        return 1;
    }
    sender.port = jack_port_register (sender.client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback (sender.client, sendMidiBlock, &sender);
    if (! waitForPorts (sender.client, { argv[2] }, 20.0))
    {
        std::fprintf (stderr, "the port %s did not appear\n", argv[2]);
        return 1;
    }
    jack_activate (sender.client);
    if (jack_connect (sender.client, jack_port_name (sender.port), argv[2]) != 0)
    {
        std::fprintf (stderr, "cannot connect to %s\n", argv[2]);
        return 1;
    }
    sender.connected.store (true);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (sender.cyclesSent.load() < 8 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    const bool sent = sender.cyclesSent.load() >= 8;
    jack_client_close (sender.client);
    if (! sent)
        std::fprintf (stderr, "the messages were not sent\n");
    return sent ? 0 : 1;
}

Window findByTitle (Display* display, Window window, const char* title)
{
    // The title in whatever text type the window set it (the framework writes UTF-8).
    XTextProperty name {};
    if (XGetWMName (display, window, &name) != 0 && name.value != nullptr)
    {
        const bool match = name.nitems == std::strlen (title) && std::memcmp (name.value, title, name.nitems) == 0;
        XFree (name.value);
        if (match)
            return window;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
            found = findByTitle (display, children[i], title);
        if (children != nullptr)
            XFree (children);
    }
    return found;
}

/** What a window manager sends when the user clicks the close button. */
int closeWindow (const char* title)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 1;
    const Window window = findByTitle (display, DefaultRootWindow (display), title);
    if (window == 0)
    {
        std::fprintf (stderr, "no window titled %s\n", title);
        XCloseDisplay (display);
        return 1;
    }
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
    XCloseDisplay (display);
    return 0;
}
} // namespace

/** A window manager's part before any window opens: the protocol atoms exist, so that the
    framework declares WM_DELETE_WINDOW on its windows (it only uses atoms that exist). Stays
    connected, as a window manager does, so the server keeps them. */
int actAsWindowManager()
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 1;
    XInternAtom (display, "WM_PROTOCOLS", False);
    XInternAtom (display, "WM_DELETE_WINDOW", False);
    XInternAtom (display, "WM_TAKE_FOCUS", False);
    XSync (display, False);
    std::puts ("ready");
    std::fflush (stdout);
    for (;;)
        std::this_thread::sleep_for (std::chrono::seconds (1));
}

int main (int argc, char** argv)
{
    if (argc == 2 && std::strcmp (argv[1], "window-manager") == 0)
        return actAsWindowManager();
    if (argc >= 2 && std::strcmp (argv[1], "play") == 0)
        return play (argc, argv);
    if (argc == 3 && std::strcmp (argv[1], "close-window") == 0)
        return closeWindow (argv[2]);
    if (argc >= 4 && std::strcmp (argv[1], "midi") == 0)
        return sendMidi (argc, argv);
    std::fprintf (stderr, "usage: kesto_jack_rig play IN OUT SEND_L SEND_R RECEIVE_L RECEIVE_R [LEAD]\n"
                          "       kesto_jack_rig close-window TITLE\n"
                          "       kesto_jack_rig midi PORT HEXBYTE...\n");
    return 2;
}
