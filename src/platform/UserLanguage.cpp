/*
 * Turns the locale variables of the environment, or a bare language code, into an English language
 * name. GetUserSystemLanguage picks one variable, cuts its value down to the language code and
 * passes that to EnglishLanguageName, which folds the case and searches a sorted constant table.
 * An empty string is the only sign of failure, and it does not tell an unset locale from an
 * unknown language.
 */
#include "platform/UserLanguage.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string_view>

namespace {

// Both views point at string literals, so the table needs no construction at run time and its
// entries never dangle.
struct Language {
    std::string_view code;
    std::string_view name;
};

// ISO 639-1 codes (and the three-letter codes of locales that have no two-letter
// one), sorted by code.
constexpr Language kLanguages[] = {
    {"af", "Afrikaans"},   {"am", "Amharic"},      {"ar", "Arabic"},       {"as", "Assamese"},
    {"ast", "Asturian"},   {"az", "Azeri"},        {"be", "Belarusian"},   {"bg", "Bulgarian"},
    {"bn", "Bengali"},     {"bo", "Tibetan"},      {"br", "Breton"},       {"bs", "Bosnian"},
    {"ca", "Catalan"},     {"cs", "Czech"},        {"cy", "Welsh"},        {"da", "Danish"},
    {"de", "German"},      {"dv", "Divehi"},       {"el", "Greek"},        {"en", "English"},
    {"eo", "Esperanto"},   {"es", "Spanish"},      {"et", "Estonian"},     {"eu", "Basque"},
    {"fa", "Farsi"},       {"fi", "Finnish"},      {"fil", "Filipino"},    {"fo", "Faroese"},
    {"fr", "French"},      {"fy", "Frisian"},      {"ga", "Irish"},        {"gd", "Scottish Gaelic"},
    {"gl", "Galician"},    {"gu", "Gujarati"},     {"ha", "Hausa"},        {"he", "Hebrew"},
    {"hi", "Hindi"},       {"hr", "Croatian"},     {"hu", "Hungarian"},    {"hy", "Armenian"},
    {"id", "Indonesian"},  {"ig", "Igbo"},         {"is", "Icelandic"},    {"it", "Italian"},
    {"iu", "Inuktitut"},   {"ja", "Japanese"},     {"ka", "Georgian"},     {"kk", "Kazakh"},
    {"kl", "Greenlandic"}, {"km", "Khmer"},        {"kn", "Kannada"},      {"ko", "Korean"},
    {"ky", "Kyrgyz"},      {"lb", "Luxembourgish"}, {"lo", "Lao"},         {"lt", "Lithuanian"},
    {"lv", "Latvian"},     {"mi", "Maori"},        {"mk", "Macedonian"},   {"ml", "Malayalam"},
    {"mn", "Mongolian"},   {"mr", "Marathi"},      {"ms", "Malay"},        {"mt", "Maltese"},
    {"nb", "Norwegian"},   {"ne", "Nepali"},       {"nl", "Dutch"},        {"nn", "Norwegian"},
    {"no", "Norwegian"},   {"oc", "Occitan"},      {"or", "Oriya"},        {"pa", "Punjabi"},
    {"pl", "Polish"},      {"ps", "Pashto"},       {"pt", "Portuguese"},   {"rm", "Romansh"},
    {"ro", "Romanian"},    {"ru", "Russian"},      {"rw", "Kinyarwanda"},  {"sa", "Sanskrit"},
    {"se", "Sami"},        {"si", "Sinhala"},      {"sk", "Slovak"},       {"sl", "Slovenian"},
    {"sq", "Albanian"},    {"sr", "Serbian"},      {"sv", "Swedish"},      {"sw", "Swahili"},
    {"ta", "Tamil"},       {"te", "Telugu"},       {"tg", "Tajik"},        {"th", "Thai"},
    {"tk", "Turkmen"},     {"tl", "Filipino"},     {"tn", "Tswana"},       {"tr", "Turkish"},
    {"tt", "Tatar"},       {"ug", "Uyghur"},       {"uk", "Ukrainian"},    {"ur", "Urdu"},
    {"uz", "Uzbek"},       {"vi", "Vietnamese"},   {"wo", "Wolof"},        {"xh", "Xhosa"},
    {"yo", "Yoruba"},      {"zh", "Chinese"},      {"zu", "Zulu"},
};

// The binary search in EnglishLanguageName relies on this order, so an entry put in the wrong
// place stops the build. A code sorts before longer ones it begins: "as", "ast", "az".
static_assert(std::is_sorted(std::begin(kLanguages), std::end(kLanguages),
                             [](const Language& a, const Language& b) { return a.code < b.code; }));

}  // namespace

std::string EnglishLanguageName(const std::string& code) {
    // Only A to Z are folded, by hand, so the result does not depend on the C locale in force.
    std::string lower = code;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    // Finds the first entry whose code is not less than the one asked for, which need not be
    // equal: "dx" lands on "el". A code past "zu" lands on the end, so the end must be ruled out
    // before the entry is read.
    const auto found = std::lower_bound(std::begin(kLanguages), std::end(kLanguages), std::string_view(lower),
                                        [](const Language& a, std::string_view b) { return a.code < b; });
    return found != std::end(kLanguages) && found->code == lower ? std::string(found->name) : std::string();
}

std::string GetUserSystemLanguage() {
    const char* locale = nullptr;
    // The first variable with a value decides alone. With LC_ALL=C and LANG=de_DE.UTF-8 the answer
    // is empty, not "German", as the search never goes back to LANG.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            locale = value;
            break;
        }
    }
    if (!locale) return std::string();
    // language[_territory][.codeset][@modifier]
    const std::string_view all(locale);
    // Cuts at whichever separator comes first: "de_DE.UTF-8" gives "de" and "sr@latin" gives "sr".
    // Without a separator, find_first_of returns npos and substr keeps the whole value.
    const std::string code(all.substr(0, all.find_first_of("_.@")));
    // Compared after the cut, so "C.UTF-8" counts as the "C" locale too.
    if (code == "C" || code == "POSIX") return std::string();
    return EnglishLanguageName(code);
}
