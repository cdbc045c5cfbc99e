// The page driver: one browser action in, its outcome out.
//
//   wire::Outcome o = page::run_action(config, wire::action::Open{"https://a.test/"});
//
// run_action checks an address to open, quits the profile's browser for
// close (starting none), else launches or reuses the profile's browser,
// attaches to its tab and performs the action; actions on one profile
// take turns. A call that gets no answer in time, or a reply too big to take,
// fails the action: a busy page waits an action once at most (see
// session.h), and a late reply is passed over when it comes. The browser
// and its pages stay, unless it has gone or it leaves a short probe
// (config.probe_wait) unanswered too, or it answers but cannot give the
// action its tab (a reply it needs that is too big to take, too many tabs):
// then it is closed, and the next action starts another. The agent drives
// one tab: the tabs a page opens are closed before and after each action
// (see tabs.h). An open on a tab that stays silent that long gives the tab
// up and opens its address in a new one (see attach_page). Most actions
// answer with a fresh snapshot of the page (see ax.h); screenshot answers
// with a JPEG picture, text with the page's visible text (at most
// config.limit characters, as are the title and the label of the element
// acted on: see snapshot.h), close with nothing. Every failure is an
// outcome with ok off, the message in error and every other field empty; a
// half-done action is not undone. The browser and its tab outlive the call,
// so the next action finds the page as this one left it.
//
// Fixed waits after an action before the load wait (see settle in
// session.h): 300 ms after open, key and back; 400 ms after click, click_xy
// and a submitted type; 200 ms after select; 150 ms (and no load wait) after
// a type that is not submitted.
#pragma once

#include <string>

#include "base/error.h"
#include "browser/launch/launch.h"
#include "browser/page/session.h"
#include "remote/wire/records.h"
#include "remote/wire/reply.h"

namespace browser::page {

remote::wire::Outcome run_action(const launch::Config& config, const remote::wire::Action& action);
Result<remote::wire::Outcome> perform(AttachedPage& page, const remote::wire::Action& action);
// The outcome of a failed action, and that of close.
remote::wire::Outcome failed_outcome(std::string message);
remote::wire::Outcome ok_outcome();

}  // namespace browser::page
