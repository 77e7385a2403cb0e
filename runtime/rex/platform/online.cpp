#include "rex/platform/online.h"

namespace rex::platform {

// Every request is refused before it reads or writes anything.
uint32_t XUserCreateStatsEnumeratorBody(uint32_t, uint32_t, uint32_t, uint32_t, GuestPtr<uint8_t>,
                                        GuestPtr<be<uint32_t>>, GuestPtr<be<uint32_t>>) {
  return kOnlineStatusOffline;
}
TITLE_ENTRY(XUserCreateStatsEnumerator);
uint32_t XUserCreateStatsEnumeratorBBody(uint32_t, uint64_t, uint32_t, uint32_t, GuestPtr<uint8_t>,
                                         GuestPtr<be<uint32_t>>, GuestPtr<be<uint32_t>>) {
  return kOnlineStatusOffline;
}
TITLE_ENTRY(XUserCreateStatsEnumeratorB);
uint32_t XEnumerateBody(uint32_t, GuestPtr<uint8_t>, uint32_t, GuestPtr<be<uint32_t>>, GuestPtr<kernel::XOverlapped>) {
  return kOnlineStatusOffline;
}
TITLE_ENTRY(XEnumerate);
uint32_t XamUserMsgBatchBody(uint32_t, uint32_t, GuestPtr<be<uint64_t>>, uint32_t, GuestPtr<uint8_t>,
                             GuestPtr<be<uint32_t>>, GuestPtr<uint8_t>, GuestPtr<kernel::XOverlapped>) {
  return kOnlineStatusOffline;
}
TITLE_ENTRY(XamUserMsgBatch);
uint32_t XLiveRequestABody(uint32_t, GuestPtr<char16_t>, uint32_t, GuestPtr<uint8_t>, uint32_t, GuestPtr<uint8_t>,
                           GuestPtr<kernel::XOverlapped>) {
  return kOnlineStatusOffline;
}
TITLE_ENTRY(XLiveRequestA);
uint32_t XLiveRequestBBody(uint32_t, GuestPtr<char16_t>, uint32_t, uint32_t, uint32_t, GuestPtr<uint8_t>,
                           GuestPtr<kernel::XOverlapped>) {
  return kOnlineStatusOffline;
}
TITLE_ENTRY(XLiveRequestB);
uint32_t XLiveRequestCBody(uint32_t, GuestPtr<char16_t>, uint32_t, GuestPtr<uint8_t>, GuestPtr<kernel::XOverlapped>) {
  return kOnlineStatusOffline;
}
TITLE_ENTRY(XLiveRequestC);
uint32_t XLiveRequestDBody(uint32_t, GuestPtr<uint8_t>, uint32_t, GuestPtr<uint8_t>, GuestPtr<kernel::XOverlapped>) {
  return kOnlineStatusOffline;
}
TITLE_ENTRY(XLiveRequestD);
uint32_t XLiveRequestEBody(uint32_t, uint32_t, uint32_t, GuestPtr<be<uint32_t>>, GuestPtr<be<uint32_t>>) {
  return kOnlineStatusOffline;
}
TITLE_ENTRY(XLiveRequestE);
uint32_t XLiveRequestHelperBody(GuestPtr<kernel::XOverlapped>, GuestPtr<be<uint32_t>>, GuestPtr<be<uint32_t>>,
                                GuestPtr<be<uint32_t>>) {
  return kOnlineStatusOffline;
}
TITLE_ENTRY(XLiveRequestHelper);
uint32_t XLiveInProcessCallABody(uint32_t, uint32_t, uint32_t, uint32_t, GuestPtr<char16_t>, GuestPtr<char16_t>,
                                 GuestPtr<be<uint32_t>>) {
  return kOnlineStatusOffline;
}
TITLE_ENTRY(XLiveInProcessCallA);
uint32_t XLiveInProcessCallBBody(uint64_t, uint32_t, uint32_t, uint32_t, GuestPtr<char16_t>, GuestPtr<char16_t>,
                                 GuestPtr<be<uint32_t>>) {
  return kOnlineStatusOffline;
}
TITLE_ENTRY(XLiveInProcessCallB);
uint32_t XSessionCreateBody(uint32_t, uint32_t, uint32_t, uint32_t, GuestPtr<be<uint64_t>>, GuestPtr<uint8_t>,
                            GuestPtr<kernel::XOverlapped>, GuestPtr<be<uint32_t>>) {
  return kOnlineStatusOffline;
}
TITLE_ENTRY(XSessionCreate);
uint32_t XSessionMsgB0012Body(uint32_t, uint32_t, GuestPtr<be<uint32_t>>, GuestPtr<uint8_t>,
                              GuestPtr<kernel::XOverlapped>) {
  return kOnlineStatusOffline;
}
TITLE_ENTRY(XSessionMsgB0012);
uint32_t XSessionMsgB0014Body(uint32_t, uint32_t, GuestPtr<kernel::XOverlapped>) { return kOnlineStatusOffline; }
TITLE_ENTRY(XSessionMsgB0014);
uint32_t XSessionMsgB0025Body(uint32_t, uint64_t, uint32_t, GuestPtr<uint8_t>, GuestPtr<kernel::XOverlapped>) {
  return kOnlineStatusOffline;
}
TITLE_ENTRY(XSessionMsgB0025);
uint32_t XSessionMsgB0015Body(uint32_t, GuestPtr<kernel::XOverlapped>) { return kOnlineStatusOffline; }
TITLE_ENTRY(XSessionMsgB0015);
uint32_t XSessionMsgB0011Body(uint32_t, GuestPtr<kernel::XOverlapped>) { return kOnlineStatusOffline; }
TITLE_ENTRY(XSessionMsgB0011);

}  // namespace rex::platform
