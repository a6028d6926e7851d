// Loaded into the application by the journeys (LD_PRELOAD): tells when WebKit's shared script
// context is made and whether a reply value was made in the context that converts it.
//
// WebKit reads messages and converts reply values in one script context it shares, and makes a
// new one when nothing has crossed for 10 s. A reply value made in the context that was let go
// mixes values of two engines in one conversion. A process makes a context through
// JSGlobalContextCreate only for that shared one, so contexts are told apart by the order they
// were made in: each context seen by jsc_value_get_context is noted with the number of contexts
// made so far, and a reply converted after a newer one was made is a mixed one.
//
// Appends "<pid> context" for every context made and "<pid> mixed" for every mixed reply to the
// file named by E2E_REPLY_PROBE_LOG.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef struct OpaqueJSClass* JSClassRef;
typedef struct OpaqueJSContext* JSGlobalContextRef;
typedef struct _JSCContext JSCContext;
typedef struct _JSCValue JSCValue;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;

static unsigned made;  // contexts made in this process so far

// The contexts last seen and how many had been made when each was seen (the newest wins).
enum { SEEN = 64 };
static struct {
  JSCContext* context;
  unsigned made;
} seen[SEEN];
static unsigned next_seen;

static void note(const char* what) {
  const char* path = getenv("E2E_REPLY_PROBE_LOG");
  if (!path) return;
  char line[64];
  int n = snprintf(line, sizeof line, "%d %s\n", (int)getpid(), what);
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (write(fd, line, (size_t)n) < 0) {
    // nothing to do: the journey reads what is there
  }
  close(fd);
}

static void* next(const char* name) {
  void* f = dlsym(RTLD_NEXT, name);
  if (!f) abort();
  return f;
}

JSGlobalContextRef JSGlobalContextCreate(JSClassRef global_class) {
  static JSGlobalContextRef (*real)(JSClassRef);
  if (!real) real = (JSGlobalContextRef(*)(JSClassRef))next("JSGlobalContextCreate");
  ++made;
  note("context");
  return real(global_class);
}

static JSCContext* context_of(JSCValue* value) {
  static JSCContext* (*real)(JSCValue*);
  if (!real) real = (JSCContext * (*)(JSCValue*)) next("jsc_value_get_context");
  return real(value);
}

JSCContext* jsc_value_get_context(JSCValue* value) {
  JSCContext* context = context_of(value);
  unsigned i = 0;
  while (i < SEEN && seen[i].context != context) ++i;
  if (i == SEEN) i = next_seen++ % SEEN;
  seen[i].context = context;
  seen[i].made = made;
  return context;
}

void webkit_script_message_reply_return_value(WebKitScriptMessageReply* reply, JSCValue* value) {
  static void (*real)(WebKitScriptMessageReply*, JSCValue*);
  if (!real) real = (void (*)(WebKitScriptMessageReply*, JSCValue*))next("webkit_script_message_reply_return_value");
  JSCContext* context = context_of(value);
  real(reply, value);
  for (unsigned i = 0; i < SEEN; ++i)
    if (seen[i].context == context && seen[i].made != made) note("mixed");
}
