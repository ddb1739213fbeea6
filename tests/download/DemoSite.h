// The demo source site for the download tests: on free ports, over the sample media that the test
// programs share (made by the first one that needs them).
#pragma once
#include "demo-operator/DemoOperator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

inline std::unique_ptr<DemoOperator> startDemoSite(const std::filesystem::path& dataDir) {
    DemoOperator::Options o = DemoOperator::Options::withSharedMedia(dataDir);
    auto op = std::make_unique<DemoOperator>(o);
    std::string error;
    EXPECT_TRUE(op->start(&error)) << error;
    EXPECT_TRUE(op->mediaReady());
    return op;
}

// The first episode of a title on a site, as the detail answer lists it.
inline nlohmann::json firstEpisode(const nlohmann::json& detail, const std::string& site) {
    return detail["submovies"][site][0]["submovies"][0];
}
