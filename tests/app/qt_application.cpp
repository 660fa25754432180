// One QApplication for the whole test process, made before the first test
// and ended after the last.

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

namespace {

class QtApplication : public testing::Environment {
 public:
  void SetUp() override {
    // Death tests run in a process of their own, which must not share the
    // threads that Qt starts.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    application_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override { application_.reset(); }

 private:
  int argc_ = 1;
  char name_[13] = "window_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> application_;
};

testing::Environment* const kQtApplication = testing::AddGlobalTestEnvironment(new QtApplication);

}  // namespace
