// The scenes of the storyboard "Main" and the segues between them.
#pragma once
#include <string>

#include "browse/MainViewController.h"
#include "frame/Handovers.h"

// Registers the scenes and segues; safe to call more than once.
void registerMainStoryboard();
// The player's scene and the "toPlay" segue from each screen that presents it.
void registerPlayerScene();
// The local library, its episode lists and the segues into them.
void registerLocalLibraryScenes();
