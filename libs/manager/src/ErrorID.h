#pragma once
// hx::ErrorID: the one result code of the whole system; 0 is success. The numbers are part of
// the interface (callers compare by number), the prefix names the layer that reports them.

#include "EnumNames.h"

#include <cstdint>
#include <initializer_list>
#include <iosfwd>

// (name, value) in table order: where two names share a value, the first one is printed
// and parsed ("NoError" before "melko_Success", "dl_ServiceNotSupported" before "dl_MAPI_Error").
#define HX_ERROR_ID_LIST(X)                                                                 \
    X(NoError, 0)                                                                           \
    X(melko_Success, 0) X(melko_InvalidHandle, 1) X(melko_NotImplemented, 2)                \
    X(melko_UnknownProperty, 3) X(melko_InvalidParameter, 60) X(melko_JavaWrapperError, 63) \
    X(melko_DLLWrapperError, 64) X(melko_NETWrapperError, 65) X(melko_COMWrapperError, 66)  \
    X(sl_GeneralException, 100000) X(sl_TimeOut, 100001) X(sl_DataContentError, 100002)     \
    X(sl_WrongState, 100003) X(sl_InsufficientRessources, 100004)                           \
    X(sl_InsufficientRights, 100005) X(sl_ProtocollVersionMismatch, 100100)                 \
    X(sl_ProtocollVersionToNew, 100102) X(sl_ProtocollVersionToOld, 100103)                 \
    X(sl_ServerVersionMismatch, 100104) X(sl_RemovedLastClient, 100106)                     \
    X(sl_DeleteObjectHome, 100107) X(sl_ChannelResolveConflict, 100108)                     \
    X(sl_UnknownType, 100109) X(sl_UnknownServerType, 100110) X(sl_UnknownProxyType, 100111) \
    X(sl_UnknownObject, 100120) X(sl_UnknownMethod, 100121) X(sl_UnknownProperty, 100122)    \
    X(sl_UnknownVersion, 100123) X(sl_ObjectIsFinishing, 100125) X(sl_ObjectExists, 100130) \
    X(sl_WrongType, 100131) X(sl_WrongBehaviour, 100132) X(sl_CannotResolveRoute, 100133)    \
    X(sl_PureVirtualType, 100134) X(sl_ConnectionClosed, 100200)                            \
    X(sl_ConnectionClosedByProxy, 100201) X(sl_ConnectionRefused, 100202)                   \
    X(sl_DisconnectByUser, 100203) X(sl_DisconnectByServer, 100204)                         \
    X(sl_DisconnectByGateway, 100206) X(sl_DisconnectByOtherUsersRequest, 100207)           \
    X(sl_EndOfStream, 100208) X(sl_NotConnectedToServer, 100209)                            \
    X(sl_NotConnectedToInternet, 100210) X(sl_UnknownNetworkProperties, 100211)             \
    X(sl_ToManyConcurrentConnections, 100212) X(sl_NotAllowedApplication, 100220)           \
    X(sl_WrongID, 100221) X(sl_UnknownProxyAuthType, 100222)                                \
    X(sl_UnsupportedProxyAuthType, 100223) X(sl_NoDirectConnectionPossible, 100224)         \
    X(sl_ClientWrongPassword, 100225) X(sl_WrongCredentials, 100235)                        \
    X(sl_WrongProxyCredentials, 100236) X(sl_AddrInUse, 100237) X(sl_NoServerPubKey, 100238) \
    X(sl_ServerNotFound, 100239) X(sl_HTTP_TunnelConnectError, 100240)                      \
    X(sl_ServerCertificateCorrupted, 100241) X(sl_InvalidServerCertificate, 100242)         \
    X(sl_RpcServerNameAlreadyInUse, 100243) X(sl_UnsupportedProtocol, 100244)               \
    X(sl_InvalidServerAddress, 100245) X(sl_ServerOverload, 100246) X(sl_ValueExists, 100250) \
    X(sl_ValueMissing, 100251) X(sl_KeyExists, 100252) X(sl_KeyMissing, 100253)             \
    X(sl_NotFulfilledCondition, 100254) X(sl_ObjectInUse, 100255) X(sl_StopRecording, 100256) \
    X(sl_NoMoreSessionsSupported, 100257) X(sl_SshNetworkNotRunning, 100258)                \
    X(sl_CouldntConnectSshNetworkOrTargetUrl, 100259)                                       \
    X(sl_CouldNotRetrieveSessionServerIP, 100260) X(sl_WrongSSHTunnelCredentials, 100261)   \
    X(sl_CouldNotFindSession, 100262) X(sl_SessionNotAuthenticated, 100263)                 \
    X(sl_SessionAlreadyAuthenticated, 100264) X(sl_SessionAlreadyBound, 100265)             \
    X(sl_ObjectIsNotLocal, 100266) X(sl_ObjectWasRemoved, 100267)                           \
    X(sl_ApplicationCancelsPackage, 102000)                                                 \
    X(dl_CompressionError, 100408) X(dl_ContentMismatch, 100409) X(dl_JPEG_Error, 100411)    \
    X(dl_ServiceNotSupported, 100413) X(dl_MAPI_Error, 100413) X(dl_DXGI_AccessLost, 100414) \
    X(dl_DXGI_NoDisplayFound, 100415) X(dl_DXGI_ToManyUsers, 100416) X(dl_KeyRemoved, 100417) \
    X(dl_WrongLockCode, 100418)                                                             \
    X(hx_NotInitialized, 100499) X(hx_CouldNotCreateFile, 100500)                           \
    X(hx_CouldNotOpenFile, 100501) X(hx_CouldNotReadFile, 100502)                           \
    X(hx_CouldNotWriteFile, 100503) X(hx_CouldNotInitializeLib, 100504)                     \
    X(hx_CouldNotStartService, 100505) X(hx_CouldNotStartInSession, 100506)                 \
    X(hx_CouldNotExecuteProcess, 100507) X(hx_ProcessCrashed, 100508)                       \
    X(hx_LibIsNotInitialized, 100515) X(hx_NotSupportedFeature, 100516)                     \
    X(hx_InvalidOffset, 100517) X(hx_WrongParameter, 100518)                                \
    X(hx_CouldNotOpenDirectory, 100519) X(hx_IsNoFile, 100520) X(hx_IsNoDirectory, 100521)   \
    X(hx_DoesNotExists, 100522) X(hx_FileDoesNotExists, 100523)                             \
    X(hx_PathDoesNotExists, 100524) X(hx_ProcessDoesNotExists, 100525)                      \
    X(hx_WrongName, 100526) X(hx_DirNotEmpty, 100527) X(hx_UpdateInfoNotFound, 100530)       \
    X(hx_UserCanceldAction, 100540) X(hx_FileNotOpen, 100541) X(hx_Quit, 100542)             \
    X(hx_Quit_w_Restart, 100543) X(hx_NullPointer, 100544) X(hx_AsyncExec, 100545)           \
    X(hx_DoesNotMatch, 100546) X(hx_AccessDenied, 100560) X(hx_SharingViolation, 100561)     \
    X(hx_UnknownOsError, 100562) X(hx_UnknownOsNetworkError, 100563)                        \
    X(hx_UnknownLibError, 100564) X(hx_ServiceAlreadyRunning, 100565)                       \
    X(hx_ServiceAlreadyInstalled, 100566) X(hx_ServiceNotRunning, 100567)                   \
    X(hx_WrongFormat, 100568) X(hx_WinSessionNotReady, 100569)                              \
    X(hx_NotSupportedFormat, 100580) X(hx_PathNameToLong, 100581)                           \
    X(hx_MelkoCoreNotFound, 100582) X(hx_OutOfRessource, 100583)                            \
    X(hx_InsufficientToken, 100584) X(hx_AccountRestriction, 100585)                        \
    X(hx_CanceldSubscription, 100586) X(hx_ApplicationAlreadyRunning, 100587)               \
    X(Win_COM_Error, 100600) X(Win_Sys_Error, 100601) X(Win_MM_Error, 100602)                \
    X(OpenAL_Error, 100603)                                                                 \
    X(app_AppServerLoginFailed, 100700)                                                     \
    X(mirzo_FlashNotFound, 100800) X(mirzo_SwfNotFound, 100801) X(mirzo_HtmlNotFound, 100802) \
    X(mirzo_PreloadNotFound, 100803) X(mirzo_CouldNotGenerateTempFile, 100804)              \
    X(mirzo_FlashIsNoPluginDll, 100805) X(mirzo_FlashInitError, 100806)                     \
    X(mirzo_NoFlashZozConnection, 100807) X(mirzo_SwfStartTimeout, 100808)                  \
    X(mirzo_OperatingSystemTooOld, 100809) X(mirzo_ColorDepthTooLow, 100810)                \
    X(mirzo_ERROR_INSTALLED_READER_NOT_FOUND, 100811)                                       \
    X(mirzo_ERROR_INSTALLED_READER_TOO_OLD, 100812)                                         \
    X(mirzo_ERROR_PREFERED_READER_TOO_OLD, 100813)                                          \
    X(mirzo_ERROR_INSTALLED_PLAYER_NOT_FOUND, 100814)                                       \
    X(mirzo_ERROR_INSTALLED_PLAYER_TOO_OLD, 100815) X(mirzo_ApplicationStartTimeout, 100816) \
    X(dm_UserResponseTimeOut, 101000) X(dm_ReconnectFailed, 101001)                         \
    X(dm_SFTP_ClientApplicationNotFound, 101002) X(dm_TLX_CouldNotStart, 101003)            \
    X(dm_LedronaNotFound, 101004) X(dm_ReportCouldNotBeGenerated, 101005)                   \
    X(dm_TooManyParticipants, 101007) X(dm_UnsupportedVersionUsed, 101008)                  \
    X(dm_InvalidLogin, 101009) X(dm_UnsupportedUsageMode, 101010)

namespace hx {

#define HX_DECLARE_ERROR_ID(name, value) name = value,
enum ErrorID : uint32_t { HX_ERROR_ID_LIST(HX_DECLARE_ERROR_ID) };
#undef HX_DECLARE_ERROR_ID

// The value-to-name table of hx::ErrorID.
const EnumNames& enumNames(ErrorID);
// The same table as a plain map, under the name the rest of the system knows it by.
const EnumNameTable& ErrorID2String();

HX_ENUM_STREAM_OPERATORS(ErrorID)

// Keeps the first failure: a target that already holds a non-zero code keeps it and that
// code is answered; otherwise e is stored (when there is a target) and answered.
ErrorID merge(ErrorID* target, ErrorID e);
// The last non-zero code of the list (0 when there is none), merged into the target.
ErrorID merge(ErrorID* target, std::initializer_list<ErrorID> codes);
ErrorID merge(std::initializer_list<ErrorID> codes);

// A system error number (errno) as a code.
ErrorID getMelkoErrorId(uint32_t systemError);
// The calling thread's current errno as a code; call it before any other system call.
ErrorID getLastError();
ErrorID getLastError(ErrorID fallback);

} // namespace hx
