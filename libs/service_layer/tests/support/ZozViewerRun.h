#pragma once
// One viewing session of a ZOZ viewer endpoint with a ZozSharer, for the tests that reach the
// sharer by different roads: the endpoint connects every service group, shows the sharer's
// desktop as sent (a palette screen, then a true-colour one), sends keys, mouse and pointer
// input that the sharer's homes record under the viewer's user id, and follows a resize with
// a new picture while a view keeps the old one. The endpoint lives on the main thread, which
// the run turns while it waits.

#include "support/ZozSharer.h"

#include <gtest/gtest.h>

#include <string>

class QImage;

namespace service {
class ZozRemoteAccessEndpoint;
}

namespace test_support {

// The picture (rows of 0x00RRGGBB in its low bytes) equals `expected` exactly outside its DCT
// tiles and close to it inside, where the viewer's decoder may round otherwise.
::testing::AssertionResult samePicture(const QImage& picture, const ZozSharer::Picture& expected);

// `passphrase` is the session token the URLs carry.
void runZozViewerSession(service::ZozRemoteAccessEndpoint& endpoint, ZozSharer& sharer,
                         const std::string& passphrase = std::string());

} // namespace test_support
