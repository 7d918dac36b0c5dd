// Configuration from an ini file of the platform: every "section" / "key"
// pair becomes the configuration key "section.key".
#pragma once

#include "core/config_provider.h"
#include "core/morva_obj.h"
#include "w6sys.h"

namespace morva {

class W6INIConfigProvider : public IConfigProvider, public MorvaObj {
public:
    W6INIConfigProvider() : MorvaObj("morva.w6iniprovider", this) {}
    // Closes a file that open opened and close did not.
    ~W6INIConfigProvider() override { close(); }

    // A null or empty URL reads the process ini; otherwise "w6ini://;file=<path>"
    // opens that file (the scheme is the caller's to check).
    uint32_t open(const char *url) override;
    uint32_t close() override;
    uint32_t browse(IKVCallback &callback) override;

private:
    W6HINI ini_ = W6INI_PROCESS;
    bool ownsFile_ = false;
};

} // namespace morva
