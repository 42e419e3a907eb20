// Writes the LV2 bundle's description next to its binary (a build step):
//   kesto-lv2-description BUNDLE_DIR
#include <fstream>
#include <iostream>

#include "plugin/lv2/Lv2Description.h"

int main (int argc, char** argv)
{
    // Takes exactly one argument, the bundle directory; any other count prints the usage and exits
    // with 2, kept apart from the 1 of a failed write.
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " BUNDLE_DIR\n";
        return 2;
    }
    const kesto::lv2::Lv2Description description { KESTO_LV2_URI, KESTO_LV2_BINARY, "KESTO.ttl", KESTO_VERSION,
                                                   KESTO_HOMEPAGE, KESTO_CONTACT };
    const std::string dir = argv[1];
    for (const auto& [name, text] : { std::pair { std::string ("manifest.ttl"), description.manifest() },
                                      std::pair { description.dataFile, description.plugin() } })
    {
        std::ofstream file (dir + "/" + name, std::ios::binary);
        file << text;
        // flush returns the stream, which tests false if opening or any earlier write failed, so
        // this one check covers the whole file.
        if (! file.flush())
        {
            std::cerr << "cannot write " << dir << "/" << name << "\n";
            return 1;
        }
    }
    return 0;
}
