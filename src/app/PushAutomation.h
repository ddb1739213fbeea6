// The push service wired to the application delegate and the window, and the automation commands
// that stand in for the service and the network:
//   {"cmd":"pushToken","token":"0a1b2c3d..."}               a token from the service (hexadecimal)
//   {"cmd":"push","payload":{"aps":{...},"videoid":"1001"},"opened":false}
//                                                          a payload arriving, or opened from its notification
//   {"cmd":"network","state":"mobile"}                      the network state: wifi, mobile or none
//   {"cmd":"pushInfo"}  badge, token text, downloads under way, the mobile-data alert, shown
//                       notifications, the activations that reached a shown player and the
//                       "appDidActive" announcements made
#pragma once
#include "platform/foundation/Json.h"

class AppRunner;
namespace platform::automation {
class Automation;
}

// Points the push service at the operator's backend and hands what it delivers to the delegate.
void connectPushService(AppRunner& runner);
// What opening a notification does: the application is inactive while the delegate hears of the
// payload, then the window comes forward and the application becomes active.
void deliverOpenedNotification(AppRunner& runner, const platform::Json& payload);
void registerPushAutomation(platform::automation::Automation& automation, AppRunner& runner);
