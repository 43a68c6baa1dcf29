// The name pool's server answer ("GRNs.php": fields split at ":", the names in the second,
// joined by ","). Every name kept must be one clean line, and the pool must come back from
// the save file with as many names. (Not byte for byte: the file spells a grave accent as
// "-_-_X_-_-", and reads that text back as a grave accent wherever it stood.)
#include "career/saver.h"
#include "career/sports.h"
#include "fuzz/fuzz_support.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Prepare("name_pool");
    Saver::ResetForTests();
    Saver::VerifySaver();
    Saver::Set("randos", "");
    Sports::TakeNames(engine::text::Split(fuzz::Text(data, size), ':'));
    const int32_t kept = Sports::NumRs();
    Saver::Save();
    Saver::ResetForTests();
    Saver::Open();
    const int32_t count = Sports::NumRs();
    if (count != kept) fuzz::Broken("the name pool did not come back from the save file with as many names");
    for (int32_t i = 0; i < count + 1; ++i) {
        const std::string name = Sports::NextR();
        if (name != engine::text::StripControl(name)) fuzz::Broken("a stored name holds a control character");
    }
    Saver::ResetForTests();
    fuzz::ForgetLog();
    return 0;
}
