// The plug-in's editor factory and the framework's entry point.
#include "plugin/KestoPlugin.h"

#include "editor/KestoEditor.h"

KestoPlugin::KestoPlugin()
{
    // Every 20 ms the timer calls serviceMidi, so parameters moved by MIDI and program changes
    // reach the message thread after at most about that delay.
    startTimer (20);
}

KestoPlugin::~KestoPlugin()
{
    stopTimer();
}

juce::AudioProcessorEditor* KestoPlugin::createEditor()
{
    auto* editor = new KestoEditor (*this);
    // Only the standalone wrapper gets a window icon, and assigning here replaces any earlier
    // watcher; under a host the pointer is left null.
    windowIcon = wrapperType == wrapperType_Standalone ? std::make_unique<StandaloneWindowIcon> (*editor) : nullptr;
    return editor;
}

PresetState KestoPlugin::captureSound() const
{
    return soundSession.named (captureState());
}

void KestoPlugin::serviceMidi()
{
    notifyHostOfMidiMoves();
    // A negative result means no program change is waiting.
    if (const int program = takeProgramChange(); program >= 0)
        loadSound (program);
}

void KestoPlugin::loadSound (int index)
{
    // While an editor has installed its own recall, that recall runs instead, and the library and
    // session are left to it.
    if (loadSoundInEditor != nullptr)
    {
        loadSoundInEditor (index);
        return;
    }
    if (! presetLibrary.loadSound (index))
        return;
    // The session restarts only after a successful load, from the library's current name and the
    // parameter values just recalled.
    soundSession.startOnPreset (presetLibrary.currentName, captureState());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KestoPlugin();
}
