// Installed fonts found by family name through fontconfig.
#include <fontconfig/fontconfig.h>

#include "platform/platform.h"

namespace quorvel::platform {

std::string FindFontFile(const std::string& family)
{
    // fontconfig's configuration is read once and kept for the process; fonts
    // installed while the game runs are not seen, as with the system fonts of
    // the platform the games come from.
    static FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config || family.empty()) return {};
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    if (!pattern) return {};
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    std::string path;
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
        // fontconfig always answers some font; only one of the family asked
        // for is the font the caller wants.
        FcChar8* matchedFamily = nullptr;
        FcChar8* file = nullptr;
        bool sameFamily = false;
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &matchedFamily) == FcResultMatch; ++i)
            if (FcStrCmpIgnoreCase(matchedFamily, reinterpret_cast<const FcChar8*>(family.c_str())) == 0)
                sameFamily = true;
        if (sameFamily && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            path = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

}  // namespace quorvel::platform
