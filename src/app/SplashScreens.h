// Gives the launch the InMobi splash screen, which lives with the ads above the launch, and the
// automation command that shows which addresses the program opened ("leaving the app"):
//   {"cmd":"openedURLs"} -> {"ok":true,"urls":["http://..."]}
#pragma once

namespace platform::automation {
class Automation;
}

void registerSplashScreens();
void registerSplashAutomation(platform::automation::Automation& automation);
