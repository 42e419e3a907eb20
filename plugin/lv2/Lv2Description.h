// The LV2 bundle's description (manifest.ttl and the plug-in's own file), written from the
// parameter table at build time so that names, ranges, defaults and choices cannot drift.
#pragma once

#include <string>

namespace kesto::lv2
{
struct Lv2Description
{
    std::string uri;      // the plug-in's URI
    std::string binary;   // the shared object's file name in the bundle
    std::string dataFile; // the description's file name in the bundle
    std::string version;  // "major.minor.patch"
    std::string homepage, email;
    bool withUi = true;   // declares the plug-in's own window

    /** What hosts read when they list plug-ins: the URI, binary, version and where the rest is. */
    std::string manifest() const;
    /** Ports, features, state and maintainer. */
    std::string plugin() const;

    /** LV2's release numbering: an even minor version marks a release. The product's version
        a.b.c reads as minor 2 * (100 * a + b) and micro 2 * c, growing with every release. */
    int minorVersion() const;
    int microVersion() const;
};
} // namespace kesto::lv2
