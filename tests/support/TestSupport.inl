#include <gtest/gtest.h>

namespace OstraTest {

template <typename F>
std::string captureStderr(F&& fn)
{
    testing::internal::CaptureStderr();
    fn();
    return testing::internal::GetCapturedStderr();
}

}  // namespace OstraTest
