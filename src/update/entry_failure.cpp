#include "update/entry_failure.h"

namespace update {

void NoteFailure(app::EntryReport& report, app::FailureReason reason, const std::string& detail) {
  if (report.reason != app::FailureReason::None) return;
  report.reason = reason;
  report.detail = detail;
}

void NoteClosed(app::EntryReport& report, const std::string& detail) {
  StartAfresh(report);
  NoteFailure(report, app::FailureReason::Closed, detail);
}

void StartAfresh(app::EntryReport& report) {
  report.reason = app::FailureReason::None;
  report.detail.clear();
}

void NoteEnd(app::EntryReport& report, bool done) {
  if (done) {
    StartAfresh(report);
    report.result = app::EntryReport::Outcome::Done;
    return;
  }
  report.result = report.reason == app::FailureReason::Closed ? app::EntryReport::Outcome::Stopped
                                                              : app::EntryReport::Outcome::Failed;
  NoteFailure(report, app::FailureReason::Other, "");
}

void NoteNotPlaced(app::EntryReport& report, const std::string& detail) {
  StartAfresh(report);
  NoteFailure(report, app::FailureReason::LocalFile, detail);
  NoteEnd(report, false);
}

app::FailureReason ReasonOf(net::HttpFailure failure) {
  switch (failure) {
    case net::HttpFailure::Response:
      return app::FailureReason::Response;
    case net::HttpFailure::Connection:
      return app::FailureReason::Connection;
    case net::HttpFailure::Timeout:
      return app::FailureReason::Timeout;
    case net::HttpFailure::Tls:
      return app::FailureReason::Tls;
    case net::HttpFailure::Status:
      return app::FailureReason::Status;
    case net::HttpFailure::Redirect:
      return app::FailureReason::Redirect;
    case net::HttpFailure::Aborted:
      return app::FailureReason::Closed;
  }
  return app::FailureReason::Other;
}

}  // namespace update
