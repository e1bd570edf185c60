// The session record that every process of the product shares through "Global\LumoraSM".
// Its layout is fixed byte for byte: other programs map the same bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#pragma pack(push, 4)
struct _LM_SHARE_MEM_ {
    char signSecret[1024];     // zero-terminated, at most 1022 characters
    char signKeyId[32];        // at most 30 characters
    char accessToken[64];      // at most 62 characters
    char refreshToken[64];     // at most 62 characters
    uint32_t tokenExpireTick;  // GetTickCount from which the token is expired; 0xFFFFFFFF never
    char tokenType[64];        // at most 62 characters
};
#pragma pack(pop)

static_assert(offsetof(_LM_SHARE_MEM_, signSecret) == 0, "shared record layout");
static_assert(offsetof(_LM_SHARE_MEM_, signKeyId) == 1024, "shared record layout");
static_assert(offsetof(_LM_SHARE_MEM_, accessToken) == 1056, "shared record layout");
static_assert(offsetof(_LM_SHARE_MEM_, refreshToken) == 1120, "shared record layout");
static_assert(offsetof(_LM_SHARE_MEM_, tokenExpireTick) == 1184, "shared record layout");
static_assert(offsetof(_LM_SHARE_MEM_, tokenType) == 1188, "shared record layout");
static_assert(sizeof(_LM_SHARE_MEM_) == 1252, "shared record layout");

extern const wchar_t kShareMemName[];

// The mapped record; a zeroed record of this process alone when the mapping is unavailable.
_LM_SHARE_MEM_ *__GetShareMem();
