// The remote access client: four records and five operations, in the forms the program
// selects by their sizes. Declarations are our own.
#pragma once

#include "win/types.h"

using HRASCONN = Handle<struct RasConnectionTag>;
// RASCONN holds the handle in 4 bytes. A plain pointer takes 8 on a 64-bit build and would shift
// every field behind it.
static_assert(sizeof(HRASCONN) == 4);

// These lengths leave out the ending NUL, so each field below is declared one longer.
inline constexpr int RAS_MaxEntryName = 256;
inline constexpr int RAS_MaxDeviceType = 16;
inline constexpr int RAS_MaxDeviceName = 128;
inline constexpr int RAS_MaxPhoneNumber = 128;
inline constexpr int RAS_MaxCallbackNumber = 128;
inline constexpr int UNLEN = 256;
inline constexpr int PWLEN = 256;
inline constexpr int DNLEN = 15;

using RASCONNSTATE = DWORD;
// The steps on the way to a link are small numbers; the two outcomes, connected and disconnected,
// start at 0x2000.
inline constexpr RASCONNSTATE RASCS_OpenPort = 0;
inline constexpr RASCONNSTATE RASCS_ConnectDevice = 2;
inline constexpr RASCONNSTATE RASCS_Authenticate = 6;
inline constexpr RASCONNSTATE RASCS_Connected = 0x2000;
inline constexpr RASCONNSTATE RASCS_Disconnected = 0x2001;

struct RASCONN {
    DWORD dwSize;
    HRASCONN hrasconn;
    CHAR szEntryName[RAS_MaxEntryName + 1];
    CHAR szDeviceType[RAS_MaxDeviceType + 1];
    CHAR szDeviceName[RAS_MaxDeviceName + 1];
};
// 4 + 4 + 257 + 17 + 129 is 411 bytes, padded to 412 so that records in an array keep their DWORDs
// aligned.
static_assert(sizeof(RASCONN) == 412);

struct RASCONNSTATUS {
    DWORD dwSize;
    RASCONNSTATE rasconnstate;
    DWORD dwError;
    CHAR szDeviceType[RAS_MaxDeviceType + 1];
    CHAR szDeviceName[RAS_MaxDeviceName + 1];
};
// 12 + 17 + 129 is 158, padded to 160.
static_assert(sizeof(RASCONNSTATUS) == 160);

struct RAS_STATS {
    DWORD dwSize;
    DWORD dwBytesXmited;
    DWORD dwBytesRcved;
    DWORD dwFramesXmited;
    DWORD dwFramesRcved;
    DWORD dwCrcErr;
    DWORD dwTimeoutErr;
    DWORD dwAlignmentErr;
    DWORD dwHardwareOverrunErr;
    DWORD dwFramingErr;
    DWORD dwBufferOverrunErr;
    DWORD dwCompressionRatioIn;
    DWORD dwCompressionRatioOut;
    DWORD dwBps;
    DWORD dwConnectDuration;  // milliseconds
};
static_assert(sizeof(RAS_STATS) == 60);

// The text fields may come without a NUL when full, so read them with a bound, as RasDialA does
// with strnlen.
struct RASDIALPARAMS {
    DWORD dwSize;
    CHAR szEntryName[RAS_MaxEntryName + 1];
    CHAR szPhoneNumber[RAS_MaxPhoneNumber + 1];
    CHAR szCallbackNumber[RAS_MaxCallbackNumber + 1];
    CHAR szUserName[UNLEN + 1];
    CHAR szPassword[PWLEN + 1];
    CHAR szDomain[DNLEN + 1];
};
// 4 + 257 + 129 + 129 + 257 + 257 + 16 is 1049, padded to 1052. Callers pass this size in dwSize,
// and any other is refused.
static_assert(sizeof(RASDIALPARAMS) == 1052);

struct RASDIALEXTENSIONS;

// Result codes
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
// Comes with the size needed: two links and room for one give 824 in bufferSize and 2 in count.
inline constexpr DWORD ERROR_BUFFER_TOO_SMALL = 603;
inline constexpr DWORD ERROR_PORT_NOT_CONNECTED = 606;
inline constexpr DWORD ERROR_DEVICE_DOES_NOT_EXIST = 608;
inline constexpr DWORD ERROR_PORT_DISCONNECTED = 619;
inline constexpr DWORD ERROR_CANNOT_FIND_PHONEBOOK_ENTRY = 623;
inline constexpr DWORD ERROR_CORRUPT_PHONEBOOK = 625;
inline constexpr DWORD ERROR_USER_DISCONNECTION = 631;
inline constexpr DWORD ERROR_INVALID_SIZE = 632;
inline constexpr DWORD ERROR_PORT_NOT_AVAILABLE = 633;  // the port is busy with another connection
inline constexpr DWORD ERROR_UNKNOWN = 635;
inline constexpr DWORD ERROR_REQUEST_TIMEOUT = 638;
inline constexpr DWORD ERROR_FROM_DEVICE = 651;
inline constexpr DWORD ERROR_NO_CONNECTION = 668;
inline constexpr DWORD ERROR_LINE_BUSY = 676;
inline constexpr DWORD ERROR_NO_ANSWER = 678;
inline constexpr DWORD ERROR_NO_CARRIER = 679;
inline constexpr DWORD ERROR_NO_DIALTONE = 680;
inline constexpr DWORD ERROR_AUTHENTICATION_FAILURE = 691;
inline constexpr DWORD ERROR_PORT_OR_DEVICE = 692;
inline constexpr DWORD ERROR_PPP_TIMEOUT = 718;
inline constexpr DWORD ERROR_PPP_NO_PROTOCOLS_CONFIGURED = 720;
inline constexpr DWORD ERROR_PPP_LOOPBACK_DETECTED = 737;

extern "C" {
// The first record's dwSize is checked before the links are counted, so the buffer must hold that
// field even when there are none.
DWORD RasEnumConnectionsA(RASCONN* connections, DWORD* bufferSize, DWORD* count);
// Set dwSize before the call; only success writes to the record.
DWORD RasGetConnectStatusA(HRASCONN connection, RASCONNSTATUS* status);
// A link without counters, such as one not up, gives ERROR_INVALID_HANDLE just as an unknown
// handle does.
DWORD RasGetConnectionStatistics(HRASCONN connection, RAS_STATS* statistics);
DWORD RasHangUpA(HRASCONN connection);
// Blocks until the attempt ends. A notifier that is not null is refused, while extensions,
// phoneBook and notifierType are ignored.
DWORD RasDialA(RASDIALEXTENSIONS* extensions, LPCSTR phoneBook, RASDIALPARAMS* params, DWORD notifierType,
               void* notifier, HRASCONN* connection);
}

// The type of the statistics operation, as the program looks it up by name.
using RasGetConnectionStatisticsProc = DWORD (*)(HRASCONN, RAS_STATS*);
