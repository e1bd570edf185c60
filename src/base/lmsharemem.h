// Field accessors of the shared session record, each under the record's named mutex.
#pragma once

#include <stdint.h>

#include <string>

class LMShareMem {
public:
    // Values longer than their field are refused (false), never cut.
    static bool SetApiSignInfo(const std::string &secret, const std::string &keyId);
    static bool GetApiSignInfo(std::string &secret, std::string &keyId);
    static bool SetTokenExpireTime(uint32_t tick);
};
