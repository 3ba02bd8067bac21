#pragma once
// The user's language as the locale settings name it.
#include <string>

// The English name of the language of the first locale setting that is set and
// not empty, in the order LC_ALL, LC_MESSAGES, LANG ("German" for
// "de_DE.UTF-8"). Empty when none is set, for the "C" and "POSIX" locales, and
// for a language this table does not know.
std::string GetUserSystemLanguage();

// The English name of an ISO 639 language code ("de"), in any letter case;
// empty when unknown.
std::string EnglishLanguageName(const std::string& code);
