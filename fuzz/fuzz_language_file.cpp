// Language files: the whole text as one language, then every entry looked up with and without
// placeholders, and the text itself read as a menu text with inline keys.
#include <vector>

#include "framework/loc.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Prepare("language_file");
    const std::string text = fuzz::Text(data, size);
    Loc::LoadLanguage(text, "fuzz");
    std::vector<std::string> keys;
    for (auto& [k, v] : Loc::LocalizationDictionary) keys.push_back(k);
    for (auto& k : keys) {
        (void)Loc::L(k);
        (void)Loc::L(k, "1", "two", "_XXX_");
        (void)Loc::ContainsL(k);
    }
    (void)Loc::ReplaceInlineKeys(text.substr(0, 512));
    (void)Loc::ReplaceValue(text.substr(0, 256), "_XXX_", "_YYY_", "_ZZZ_");
    Loc::LocalizationDictionary.clear();
    fuzz::ForgetLog();
    return 0;
}
