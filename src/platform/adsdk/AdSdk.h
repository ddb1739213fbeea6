// The four ad networks' banners, interstitials and natives in one include.
#pragma once
#include "platform/adsdk/AdNetwork.h"
#include "platform/adsdk/Baidu.h"
#include "platform/adsdk/GDT.h"
#include "platform/adsdk/Google.h"
#include "platform/adsdk/InMobi.h"
