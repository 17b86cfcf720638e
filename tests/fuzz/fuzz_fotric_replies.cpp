// The Fotric camera's JSON replies: the first byte chooses the request the body answers, the rest
// is the body. Whatever the camera sends, a size or packet size is in range and a temperature is
// a finite number; a body that is not a JSON object gives nothing.
#include "FuzzSupport.h"
#include "camera/fotric/FotricReplies.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    QuietQtMessages();
    const QByteArray body = FuzzBytes(data + 1, size - 1);
    const bool object = fotric::ParseObject(body).has_value();
    switch (data[0] % 4) {
        case 0: {
            const auto dimension = fotric::ParseDimension(body);
            FUZZ_CHECK(object || !dimension);
            if (dimension) {
                FUZZ_CHECK(dimension->width() >= 1 && dimension->width() <= 16384);
                FUZZ_CHECK(dimension->height() >= 1 && dimension->height() <= 16384);
            }
            break;
        }
        case 1: {
            const auto packet = fotric::ParseMaxPacketSize(body);
            FUZZ_CHECK(object || !packet);
            if (packet) {
                FUZZ_CHECK(*packet >= 1 && *packet <= (1 << 24));
            }
            break;
        }
        case 2: {
            const auto reading = fotric::ParsePointReading(body);
            FUZZ_CHECK(object || !reading);
            FUZZ_CHECK(!reading || std::isfinite(*reading));
            break;
        }
        default: {
            for (int type = 0; type <= 3; ++type) {
                const auto reading = fotric::ParseRegionReading(body, type);
                FUZZ_CHECK(object || !reading);
                FUZZ_CHECK(!reading || std::isfinite(*reading));
            }
            break;
        }
    }
    return 0;
}
