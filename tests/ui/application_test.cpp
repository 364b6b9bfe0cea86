// Form creation, the message loop, the close sequence and the routing of exceptions.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "headless_app.h"

namespace {

using ui::TCloseAction;
using ui::TForm;
using ui::TObject;

// A form whose creation and close events are set up by each test before it is created.
struct ScriptedForm : TForm {
  static inline std::function<void(ScriptedForm&)> CreateScript;
  static inline std::function<void(ScriptedForm&, TCloseAction&)> CloseScript;
  ScriptedForm() {
    OnCreate = [this](TObject*) {
      if (CreateScript) CreateScript(*this);
    };
    OnClose = [this](TObject*, TCloseAction& action) {
      ++Closes;
      if (CloseScript) CloseScript(*this, action);
    };
  }
  int Closes = 0;
};

class ApplicationTest : public test_support::HeadlessAppTest {
 protected:
  ~ApplicationTest() override {
    ScriptedForm::CreateScript = nullptr;
    ScriptedForm::CloseScript = nullptr;
  }

  // Installs a hook that records the sender and message of every exception it takes.
  void RecordExceptions() {
    app().OnException = [this](TObject* sender, const std::exception& e) {
      senders_.push_back(sender);
      messages_.push_back(e.what());
    };
  }

  std::vector<TObject*> senders_;
  std::vector<std::string> messages_;
};

TEST_F(ApplicationTest, TheFirstFormIsMainAndHasItsWindowBeforeOnCreate) {
  bool checked = false;
  ScriptedForm::CreateScript = [&](ScriptedForm& form) {
    EXPECT_EQ(app().MainForm(), &form);
    EXPECT_TRUE(driver().HasWindow(form));
    EXPECT_FALSE(driver().Shown(form)) << "the window is shown by Run, not before";
    checked = true;
  };
  auto& main = Create<ScriptedForm>();
  EXPECT_TRUE(checked);
  ScriptedForm::CreateScript = nullptr;
  auto& second = Create<ScriptedForm>();
  EXPECT_EQ(app().MainForm(), &main);

  second.Show();
  second.Close();
  EXPECT_FALSE(driver().Shown(second));
  EXPECT_FALSE(app().Terminated()) << "only the main form ends the application";
}

TEST_F(ApplicationTest, AnExceptionFromOnCreateGoesToTheHook) {
  RecordExceptions();
  ScriptedForm::CreateScript = [](ScriptedForm&) { throw std::runtime_error("no list"); };
  auto& form = Create<ScriptedForm>();
  EXPECT_EQ(messages_, std::vector<std::string>{"no list"});
  EXPECT_EQ(senders_, std::vector<TObject*>{&form});
  EXPECT_EQ(app().MainForm(), &form);
}

TEST_F(ApplicationTest, AFormClosedInOnCreateIsNeverShown) {
  ScriptedForm::CreateScript = [](ScriptedForm& form) { form.Close(); };
  auto& form = Create<ScriptedForm>();
  EXPECT_TRUE(app().Terminated());
  app().Run();
  EXPECT_EQ(driver().ShowCount(), 0);
  EXPECT_FALSE(form.Visible());
  EXPECT_EQ(form.Closes, 1);
}

TEST_F(ApplicationTest, RunShowsTheMainFormAndReturnsWhenItCloses) {
  auto& form = Create<ScriptedForm>();
  app().Run();  // idle: nothing can happen without the user
  EXPECT_TRUE(driver().Shown(form));
  EXPECT_FALSE(app().Terminated());

  driver().PostCloseRequest(form);
  driver().RunMessageLoop(app());
  EXPECT_TRUE(app().Terminated());
  EXPECT_FALSE(driver().Shown(form));
  EXPECT_EQ(form.Closes, 1);
}

TEST_F(ApplicationTest, TheLoopStopsAtTheEventThatTerminates) {
  auto& form = Create<ScriptedForm>();
  bool ranAfter = false;
  driver().PostCloseRequest(form);
  driver().Post([&] { ranAfter = true; });
  app().Run();
  EXPECT_TRUE(app().Terminated());
  EXPECT_FALSE(ranAfter);
}

TEST_F(ApplicationTest, AFailingOnCloseKeepsTheFormOpenAndALaterCloseWorks) {
  RecordExceptions();
  bool fail = true;
  ScriptedForm::CloseScript = [&](ScriptedForm&, TCloseAction&) {
    if (fail) throw std::runtime_error("version file");
  };
  auto& form = Create<ScriptedForm>();
  EXPECT_THROW(form.Close(), std::runtime_error) << "Close itself catches nothing";
  EXPECT_FALSE(app().Terminated());

  app().Run();
  driver().PostCloseRequest(form);  // the user's click goes through the hook
  driver().RunMessageLoop(app());
  EXPECT_EQ(messages_, std::vector<std::string>{"version file"});
  EXPECT_EQ(senders_, std::vector<TObject*>{&form});
  EXPECT_TRUE(driver().Shown(form));
  EXPECT_FALSE(app().Terminated());

  fail = false;
  driver().PostCloseRequest(form);
  driver().RunMessageLoop(app());
  EXPECT_TRUE(app().Terminated());
  EXPECT_FALSE(driver().Shown(form));
  EXPECT_EQ(form.Closes, 3);
}

TEST_F(ApplicationTest, CloseActionNoneKeepsTheForm) {
  ScriptedForm::CloseScript = [](ScriptedForm&, TCloseAction& action) {
    EXPECT_EQ(action, TCloseAction::caHide) << "the action starts as caHide";
    action = TCloseAction::caNone;
  };
  auto& form = Create<ScriptedForm>();
  app().Run();
  form.Close();
  EXPECT_TRUE(driver().Shown(form));
  EXPECT_FALSE(app().Terminated());
}

TEST_F(ApplicationTest, ACloseRequestRunsAtThePumpItWasPostedAt) {
  auto& form = Create<ScriptedForm>();
  int pumpAtClose = 0;
  ScriptedForm::CloseScript = [&](ScriptedForm&, TCloseAction&) {
    pumpAtClose = driver().PumpCount();
  };
  driver().OnPump = [&](int pump) {
    if (pump == 2) driver().PostCloseRequest(form);
  };
  app().Run();
  for (int i = 0; i < 3; ++i) app().ProcessMessages();
  EXPECT_EQ(pumpAtClose, 2);
  EXPECT_TRUE(app().Terminated());
  EXPECT_EQ(form.Closes, 1);
}

TEST_F(ApplicationTest, ACloseRequestForAWindowNotShownIsLost) {
  auto& form = Create<ScriptedForm>();
  driver().PostCloseRequest(form);
  app().ProcessMessages();
  EXPECT_EQ(form.Closes, 0);
}

TEST_F(ApplicationTest, ExceptionsWithoutAHookOrOfNoStandardTypeAreStillReported) {
  auto& form = Create<ScriptedForm>();
  app().Dispatch(&form, [] { throw std::logic_error("shown to the user"); });
  EXPECT_EQ(driver().Errors(), std::vector<std::string>{"shown to the user"});

  RecordExceptions();
  app().Dispatch(&form, [] { throw 42; });
  EXPECT_EQ(messages_, std::vector<std::string>{"unknown exception"});

  app().OnException = [](TObject*, const std::exception&) { throw std::runtime_error("hook"); };
  app().Dispatch(&form, [] { throw std::runtime_error("first"); });
  EXPECT_EQ(driver().Errors().back(), "hook") << "a failing hook does not end the loop";
}

}  // namespace
