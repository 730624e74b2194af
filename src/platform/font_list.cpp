// Installed Japanese fonts listed through fontconfig.
#include "platform/font_list.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>

namespace quorvel::platform {

// Asks fontconfig for every outline font whose language set includes Japanese, fetching only the
// four properties read below; each object made here is destroyed before returning, the font set
// only when one came back.
std::vector<InstalledFontFamily> ListJapaneseFontFamilies()
{
    std::vector<InstalledFontFamily> families;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return families;
    FcPattern* pattern = FcPatternCreate();
    FcLangSet* japanese = FcLangSetCreate();
    FcLangSetAdd(japanese, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddLangSet(pattern, FC_LANG, japanese);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_SPACING, FC_FONTFORMAT, nullptr);
    FcFontSet* fonts = FcFontList(config, pattern, objects);
    // A null font set ends the loop at once, so the result is empty.
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        // A font that reports no format is kept; only a reported format other than these two is
        // skipped.
        FcChar8* format = nullptr;
        // Windows lists TrueType fonts; OpenType fonts with PostScript
        // outlines ("CFF") are the same kind of font to a game.
        if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) == FcResultMatch && format &&
            std::strcmp(reinterpret_cast<const char*>(format), "TrueType") != 0 &&
            std::strcmp(reinterpret_cast<const char*>(format), "CFF") != 0)
            continue;
        FcChar8* family = nullptr;
        std::string name;
        // Family names and their languages are parallel lists by index: the first name is the
        // fallback, and the first one tagged "en" replaces it and ends the search, so with family
        // A tagged ja and family B tagged en the name is B.
        for (int k = 0; FcPatternGetString(font, FC_FAMILY, k, &family) == FcResultMatch; ++k) {
            FcChar8* lang = nullptr;
            if (k == 0) name = reinterpret_cast<const char*>(family);
            if (FcPatternGetString(font, FC_FAMILYLANG, k, &lang) == FcResultMatch &&
                std::strcmp(reinterpret_cast<const char*>(lang), "en") == 0) {
                name = reinterpret_cast<const char*>(family);
                break;
            }
        }
        if (name.empty()) continue;
        int spacing = FC_PROPORTIONAL;
        FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
        const bool monospace = spacing == FC_MONO || spacing == FC_DUAL || spacing == FC_CHARCELL;
        // Faces of one family merge into one entry in first-seen order, and the family counts as
        // monospace only while every face of it is; a mono Regular followed by a proportional Bold
        // gives false.
        auto same = std::find_if(families.begin(), families.end(),
                                 [&](const InstalledFontFamily& f) { return f.family == name; });
        if (same == families.end()) families.push_back({name, monospace});
        else same->monospace = same->monospace && monospace;
    }
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcLangSetDestroy(japanese);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return families;
}

}  // namespace quorvel::platform
