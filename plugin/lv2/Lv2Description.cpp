// The LV2 bundle's description, written from the parameter table.
#include "plugin/lv2/Lv2Description.h"

#include <charconv>
#include <sstream>

#include "engine/Parameters.h"
#include "plugin/lv2/Lv2Ports.h"

namespace kesto::lv2
{
namespace
{
/** A Turtle number: the shortest text that reads back as the same float. */
std::string number (float value)
{
    // to_chars with no format writes the shortest text that reads back to the same float, e.g.
    // 0.1f gives "0.1" rather than the many digits a fixed precision prints; the result carries no
    // terminator, so the string takes the range up to end.
    char text[32];
    const auto end = std::to_chars (text, text + sizeof text, value).ptr;
    return { text, end };
}

std::string quoted (std::string_view text)
{
    // Escapes only double quotes and backslashes, e.g. a"b is written as "a\"b".
    std::string out = "\"";
    for (const char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

void writeParameterPort (std::ostream& out, int index)
{
    // index is the parameter's position in paramTable; port::parameter turns it into its LV2 port
    // number.
    const auto& spec = paramTable[(size_t) index];
    // Each block opens with a bracket and leaves its last triple unterminated; the kind-specific
    // triples each begin with their own " ;", and the caller writes the separator after the
    // closing bracket.
    out << "\t[\n"
        << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
        << "\t\tlv2:index " << port::parameter (index) << " ;\n"
        << "\t\tlv2:symbol " << quoted (spec.id.view()) << " ;\n"
        << "\t\tlv2:name " << quoted (spec.name.view()) << " ;\n"
        << "\t\tlv2:default " << number (spec.defaultValue) << " ;\n"
        << "\t\tlv2:minimum " << number (spec.minimum) << " ;\n"
        << "\t\tlv2:maximum " << number (spec.maximum);
    // A real parameter gets a unit only when its text is decibel; toggles and integers get only a
    // port property.
    switch (spec.kind)
    {
        case ParamKind::toggle:
            out << " ;\n\t\tlv2:portProperty lv2:toggled";
            break;
        case ParamKind::integer:
            out << " ;\n\t\tlv2:portProperty lv2:integer";
            break;
        case ParamKind::choice:
        {
            // A choice is an integer enumeration whose scale points pair each label with its
            // 0-based position, e.g. labels A and B get values 0 and 1; the first point stays on
            // the lv2:scalePoint line, later ones each start a new line.
            out << " ;\n\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n\t\tlv2:scalePoint";
            const auto labels = choicesOf (spec.choices);
            for (int i = 0; i < labels.size(); ++i)
                out << (i == 0 ? " " : " ,\n\t\t\t") << "[ rdfs:label " << quoted (labels[i].toStdString()) << " ; rdf:value " << i << " ]";
            break;
        }
        case ParamKind::real:
            if (spec.text == ParamText::decibel)
                out << " ;\n\t\tunits:unit units:db";
            break;
    }
    out << "\n\t]";
}
} // namespace

int Lv2Description::minorVersion() const
{
    // Fields sscanf cannot read stay 0: "1.2.3" gives 2 * (100 * 1 + 2) = 204, and "1" gives 200.
    int major = 0, minor = 0;
    std::sscanf (version.c_str(), "%d.%d", &major, &minor);
    return 2 * (100 * major + minor);
}

int Lv2Description::microVersion() const
{
    // "1.2.3" gives 6; a version without a patch part gives 0.
    int major = 0, minor = 0, patch = 0;
    std::sscanf (version.c_str(), "%d.%d.%d", &major, &minor, &patch);
    return 2 * patch;
}

std::string Lv2Description::manifest() const
{
    std::ostringstream out;
    // The manifest names the binary and points at dataFile, which holds the text plugin() writes;
    // both documents use the same URI and version numbers.
    out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
        << "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n\n"
        << "<" << uri << ">\n"
        << "\ta lv2:Plugin ;\n"
        << "\tlv2:binary <" << binary << "> ;\n"
        << "\tlv2:minorVersion " << minorVersion() << " ;\n"
        << "\tlv2:microVersion " << microVersion() << " ;\n"
        << "\trdfs:seeAlso <" << dataFile << "> .\n";
    // The window's URI is the plug-in's with uiSuffix appended, the same URI plugin() links
    // through ui:ui.
    if (withUi)
        out << "\n<" << uri << uiSuffix << ">\n"
            << "\ta ui:X11UI ;\n"
            << "\tui:binary <" << binary << "> ;\n"
            << "\trdfs:seeAlso <" << dataFile << "> .\n";
    return out.str();
}

std::string Lv2Description::plugin() const
{
    std::ostringstream out;
    out << "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
        << "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
        << "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
        << "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
        << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
        << "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
        << "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
        << "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
        << "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
        << "@prefix time: <http://lv2plug.in/ns/ext/time#> .\n"
        << "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
        << "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
        << "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

    // Without withUi neither the window's subject nor the ui:ui link is written, so the plug-in
    // declares no window.
    if (withUi)
        out << "<" << uri << uiSuffix << ">\n"
            << "\ta ui:X11UI ;\n"
            << "\tlv2:requiredFeature ui:idleInterface , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
            << "\tlv2:optionalFeature ui:resize , ui:touch ;\n"
            << "\tlv2:extensionData ui:idleInterface .\n\n";

    // Only urid:map is required; the options and bounded-block features are optional, matching the
    // constructor, which falls back to a default block size when no maxBlockLength option comes.
    out << "<" << uri << ">\n"
        << "\ta lv2:Plugin , lv2:DistortionPlugin ;\n"
        << "\tdoap:name \"KESTO\" ;\n"
        << "\tdoap:homepage <" << homepage << "> ;\n"
        << "\tdoap:maintainer [\n"
        << "\t\tfoaf:name \"ORVANE\" ;\n"
        << "\t\tfoaf:homepage <" << homepage << "> ;\n"
        << "\t\tfoaf:mbox <mailto:" << email << ">\n"
        << "\t] ;\n"
        << "\tlv2:minorVersion " << minorVersion() << " ;\n"
        << "\tlv2:microVersion " << microVersion() << " ;\n"
        << "\tlv2:requiredFeature urid:map ;\n"
        << "\tlv2:optionalFeature lv2:hardRTCapable , opts:options , bufsz:boundedBlockLength ;\n"
        << "\topts:supportedOption bufsz:maxBlockLength ;\n"
        << "\tlv2:extensionData state:interface ;\n";
    if (withUi)
        out << "\tui:ui <" << uri << uiSuffix << "> ;\n";
    // Ports follow in this order: audio inputs, audio outputs, one per parameter, then enabled,
    // latency and the control atom port; every block but the last ends with " ,", and the last
    // closes the statement with " .".
    out << "\tlv2:port\n";

    // Channel 0 is named L and every other channel R.
    for (int c = 0; c < port::numAudioChannels; ++c)
        out << "\t[\n\t\ta lv2:InputPort , lv2:AudioPort ;\n\t\tlv2:index " << port::audioIn (c)
            << " ;\n\t\tlv2:symbol \"" << port::audioInSymbols[c] << "\" ;\n\t\tlv2:name \"In " << (c == 0 ? 'L' : 'R') << "\"\n\t] ,\n";
    for (int c = 0; c < port::numAudioChannels; ++c)
        out << "\t[\n\t\ta lv2:OutputPort , lv2:AudioPort ;\n\t\tlv2:index " << port::audioOut (c)
            << " ;\n\t\tlv2:symbol \"" << port::audioOutSymbols[c] << "\" ;\n\t\tlv2:name \"Out " << (c == 0 ? 'L' : 'R') << "\"\n\t] ,\n";
    // One port per paramTable entry, in table order, each followed by its separator here.
    for (int i = 0; i < paramIndex::count; ++i)
    {
        writeParameterPort (out, i);
        out << " ,\n";
    }
    // The enabled port carries the host's bypass, which run applies when the value is below 0.5;
    // run writes the latency output after each call.
    out << "\t[\n"
        << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
        << "\t\tlv2:index " << port::enabled << " ;\n"
        << "\t\tlv2:symbol \"enabled\" ;\n"
        << "\t\tlv2:name \"Enabled\" ;\n"
        << "\t\tlv2:designation lv2:enabled ;\n"
        << "\t\tlv2:default 1 ;\n\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 1 ;\n"
        << "\t\tlv2:portProperty lv2:toggled , pprop:notOnGUI\n"
        << "\t] ,\n"
        << "\t[\n"
        << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
        << "\t\tlv2:index " << port::latency << " ;\n"
        << "\t\tlv2:symbol \"latency\" ;\n"
        << "\t\tlv2:name \"Latency\" ;\n"
        << "\t\tlv2:designation lv2:latency ;\n"
        << "\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 192000 ;\n"
        << "\t\tunits:unit units:frame ;\n"
        << "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , pprop:notOnGUI\n"
        << "\t] ,\n"
        << "\t[\n"
        << "\t\ta lv2:InputPort , atom:AtomPort ;\n"
        << "\t\tlv2:index " << port::control << " ;\n"
        << "\t\tlv2:symbol \"control\" ;\n"
        << "\t\tlv2:name \"Control\" ;\n"
        << "\t\tatom:bufferType atom:Sequence ;\n"
        << "\t\tatom:supports time:Position , midi:MidiEvent ;\n"
        << "\t\tlv2:designation lv2:control\n"
        << "\t] .\n";
    return out.str();
}
} // namespace kesto::lv2
