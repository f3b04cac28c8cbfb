// What a failed accept of a listening TCP socket says about the next one.
#pragma once

#include <boost/system/error_code.hpp>

namespace tx {

// The accept failed for the connection it was to take: Linux passes an error that is pending on
// that connection (the network down, the peer unreachable, a refusal of the firewall) to the
// accept, and the next accept takes the next connection, so listening goes on at once.
bool failedForItsConnection(const boost::system::error_code& error);

} // namespace tx
