// The source folders form layers that only point down: a file includes nothing from a folder
// above its own (dsp <- pedals <- engine <- presets <- editor <- plugin; the tools use the core),
// and only the plug-in layer and the editor use the JUCE modules that draw. The plug-in layer
// creates the editor; the editor knows the plug-in only through the interface it declares.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

namespace
{
/** The folders whose headers each folder may include. */
const std::map<std::string, std::set<std::string>> allowedIncludes {
    { "dsp", { "dsp" } },
    { "pedals", { "dsp", "pedals" } },
    { "engine", { "dsp", "pedals", "engine" } },
    { "presets", { "dsp", "pedals", "engine", "presets" } },
    { "plugin", { "dsp", "pedals", "engine", "presets", "plugin", "editor" } },
    { "editor", { "dsp", "pedals", "engine", "presets", "editor" } },
    { "tools/render", { "dsp", "pedals", "engine", "presets" } },
};

/** Modules that draw or open windows, and the folders that may use them. */
const std::set<std::string> drawingModules { "juce_gui_extra", "juce_opengl", "juce_audio_utils" };
const std::set<std::string> drawingFolders { "plugin", "editor" };

struct Report
{
    std::vector<std::string> violations;
    int checked = 0;
};

/** Every quoted or angled include with a folder in it, checked against the rules. */
Report checkLayers (const juce::File& root)
{
    Report report;
    const std::regex include (R"(^\s*#\s*include\s*[<"]([^/>"]+)/[^>"]*[>"])");
    for (const auto& [folder, allowed] : allowedIncludes)
    {
        const auto dir = root.getChildFile (folder);
        if (! dir.isDirectory())
            continue;
        for (const auto& entry : juce::RangedDirectoryIterator (dir, true, "*.h;*.cpp"))
        {
            juce::StringArray lines;
            entry.getFile().readLines (lines);
            for (const auto& line : lines)
            {
                std::smatch match;
                const auto text = line.toStdString();
                if (! std::regex_search (text, match, include))
                    continue;
                const auto top = match[1].str();
                const bool layered = allowedIncludes.count (top) != 0 || top == "tools" || top == "resources";
                const bool refused = (layered && allowed.count (top) == 0)
                                     || (drawingModules.count (top) != 0 && drawingFolders.count (folder) == 0);
                if (refused)
                    report.violations.push_back (entry.getFile().getRelativePathFrom (root).toStdString() + ": " + text);
                ++report.checked;
            }
        }
    }
    return report;
}
} // namespace

TEST (Layering, NoSourceFileIncludesUpwards)
{
    const auto report = checkLayers (juce::File (KESTO_SOURCE_DIR));
    EXPECT_GT (report.checked, 100); // the folders were found and read
    for (const auto& v : report.violations)
        ADD_FAILURE() << v;
}

TEST (Layering, TheCheckFindsUpwardIncludesAndDrawingModulesInTheCore)
{
    const juce::TemporaryFile tree;
    const auto root = tree.getFile();
    const auto write = [&root] (const char* path, const char* text)
    {
        const auto file = root.getChildFile (path);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
    };
    write ("dsp/Fine.h", "#include <cmath>\n#include \"dsp/Vec4.h\"\n");
    write ("pedals/Fine.cpp", "#include \"dsp/Biquad.h\"\n#include <juce_dsp/juce_dsp.h>\n");
    write ("engine/Up.cpp", "#include \"engine/Meters.h\"\n  #  include \"editor/KestoEditor.h\"\n");
    write ("presets/Draws.cpp", "#include <juce_gui_extra/juce_gui_extra.h>\n");
    write ("editor/Up.cpp", "#include <juce_opengl/juce_opengl.h>\n#include \"plugin/KestoPlugin.h\"\n");
    write ("plugin/Fine.cpp", "#include \"editor/KestoEditor.h\"\n");
    write ("tools/render/Up.cpp", "#include \"plugin/KestoPlugin.h\"\n");

    const auto report = checkLayers (root);
    root.deleteRecursively();
    EXPECT_EQ (report.checked, 10);
    ASSERT_EQ (report.violations.size(), 4u);
    EXPECT_NE (report.violations[0].find ("editor/Up.cpp: #include \"plugin/KestoPlugin.h\""), std::string::npos);
    EXPECT_NE (report.violations[1].find ("engine/Up.cpp"), std::string::npos);
    EXPECT_NE (report.violations[2].find ("presets/Draws.cpp"), std::string::npos);
    EXPECT_NE (report.violations[3].find ("tools/render/Up.cpp"), std::string::npos);
}
