/*
 * w6repl.h - the replication client as the gateway library uses it:
 * replicated data streams (datastreams) of tables with an event callback.
 *
 * Every operation returns a 32-bit code, W6ERR_OK (0) on success; texts come
 * from W6ErrGetDescrStr() (w6sys.h).
 */
#ifndef W6REPL_H
#define W6REPL_H

#include "w6sys.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct W6Datastream *W6HDATASTREAM;

/* Open flags. */
#define W6REPL_OPEN_SNAPSHOT_ONLINE 0x001u /* snapshot, then online */
#define W6REPL_OPEN_SNAPSHOT        0x000u /* snapshot only; ends with event 11 */
#define W6REPL_OPEN_ONLINE          0x002u /* online only */
#define W6REPL_OPEN_WAIT_REQUEST    0x100u /* no data before W6ReplRequestDatastream (probe) */
#define W6REPL_OPEN_WAIT_SCHEME     0x200u /* wait for W6ReplSetDatastreamScheme after event 1 */

/* Datastream states of W6ReplGetDatastreamState. */
#define W6REPL_DATASTREAM_STATE_CLOSED  0u
#define W6REPL_DATASTREAM_STATE_FAILED  1u
#define W6REPL_DATASTREAM_STATE_OPENING 2u
#define W6REPL_DATASTREAM_STATE_OPEN    3u

/* Control events: the "W6_Type" field of an event message. */
#define W6REPL_EVENT_OPENED          1  /* stream opened */
#define W6REPL_EVENT_NO_STREAM       2  /* error notice: no such stream */
#define W6REPL_EVENT_SCHEME_SET      3  /* scheme set */
#define W6REPL_EVENT_LINK_LOST       4  /* error notice: router link lost */
#define W6REPL_EVENT_ONLINE          5  /* replay caught up */
#define W6REPL_EVENT_NOTICE          7  /* error notice; 0xA00F: redirect (W6_Redirect_Address) */
#define W6REPL_EVENT_SCHEME_MISMATCH 8  /* error notice */
#define W6REPL_EVENT_BAD_RESUME      9  /* error notice: bad resume data */
#define W6REPL_EVENT_SNAPSHOT_DONE   11 /* snapshot received (snapshot-only streams) */
#define W6REPL_EVENT_TN_BEGIN        13 /* transaction begin */
#define W6REPL_EVENT_TN_COMMIT       14 /* transaction commit */
#define W6REPL_EVENT_CLEAR_DELETED   15 /* deleted records cleared; body: u4 count, count x (u4 table, i8 rev) */
#define W6REPL_EVENT_LIFENUM         16 /* life number changed */

/**
 * Datastream callback, called inside W6ReplProcessMessage: with a record of
 * the table at `table_index` (read with W6RecordGetBuffers), or with a null
 * record and a control event message.  Record and message live only during
 * the call.  The result carries no meaning.
 */
typedef uint32_t (*W6ReplCallback)(W6HRECORD record, uint32_t table_index, W6HMSG msg, void *context);

W6_API uint32_t W6ReplStartup(void);
W6_API uint32_t W6ReplCleanup(void);

/**
 * Offers a message pulled from the connection; non-zero when the replication
 * client took it (it then goes to no other listener).  Datastream callbacks
 * run inside this call.
 */
W6_API uint32_t W6ReplProcessMessage(W6HCONN conn, W6HMSG msg);

W6_API uint32_t W6ReplCreateDatastream(W6HDATASTREAM *ds);
W6_API uint32_t W6ReplFreeDatastream(W6HDATASTREAM ds);

/**
 * Starts opening the stream `name` with the open flags; events follow
 * through the callback.  `scheme` (may be null) is the client's scheme of
 * the stream.  W6ReplOpenDatastream takes 0 and 0 as the resume data;
 * W6ReplOpenDatastreamEx resumes from bytes of W6ReplGetResumeData.
 */
W6_API uint32_t W6ReplOpenDatastream(W6HDATASTREAM ds, W6HCONN conn, const char *name, uint32_t flags,
                                     W6ReplCallback callback, void *context, W6HSCHEME scheme,
                                     const void *resume, uint32_t resume_length);
W6_API uint32_t W6ReplOpenDatastreamEx(W6HDATASTREAM ds, W6HCONN conn, const char *name, uint32_t flags,
                                       W6ReplCallback callback, void *context, W6HSCHEME scheme,
                                       const void *resume, uint32_t resume_length);
W6_API uint32_t W6ReplCloseDatastream(W6HDATASTREAM ds);
W6_API uint32_t W6ReplGetDatastreamState(W6HDATASTREAM ds, uint32_t *state);

/**
 * Resume data: with a null buffer W6ERR_COMMON_REAL_SIZE_RETURNED and the
 * length (or W6ERR_OK and 0 when there is nothing); with a buffer of that
 * length, W6ERR_OK.  The bytes are opaque.
 */
W6_API uint32_t W6ReplGetResumeData(W6HDATASTREAM ds, void *buffer, uint32_t *length);

/**
 * What the datastream refused of its stream since it was opened: records,
 * cleared notices and schemes that do not fit (a record of the wrong size,
 * a notice that reaches beyond its own position, a scheme that does not
 * read or changes the life number without a reset).  Each is skipped; the
 * stream goes on.  `count` receives how many; `reason`, when not null,
 * receives the first one's reason as text ("message 120: ..."), empty
 * when none: W6ERR_BUFFER_TOO_SMALL and the size needed in `length` when
 * it does not fit.
 */
W6_API uint32_t W6ReplGetRefused(W6HDATASTREAM ds, uint64_t *count, char *reason, uint32_t *length);

/** The stream's scheme and the server's scheme; released with W6SchemeFreeScheme. */
W6_API uint32_t W6ReplGetDatastreamScheme(W6HDATASTREAM ds, W6HSCHEME *scheme);
W6_API uint32_t W6ReplGetDatastreamSrvScheme(W6HDATASTREAM ds, W6HSCHEME *scheme);
/** Makes the scheme the stream's (a copy is kept; the caller releases its own). */
W6_API uint32_t W6ReplSetDatastreamScheme(W6HDATASTREAM ds, W6HSCHEME scheme);
/** Asks for the data from one revision per table, in scheme order (0: from the start). */
W6_API uint32_t W6ReplRequestDatastream(W6HDATASTREAM ds, const int64_t *revisions, uint32_t count);

#ifdef __cplusplus
}
#endif

#endif /* W6REPL_H */
