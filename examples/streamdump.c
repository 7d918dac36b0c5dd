/*
 * streamdump: prints every message of one listener.  Opens the environment,
 * a connection and a listener from the command line, pumps the connection
 * and dumps each message with mv_msg_dump.  Ctrl+C closes the listener
 * cleanly and prints the resume state it hands out, which a later run can
 * take back as "replstate=<state>" to continue where this one stopped.
 *
 *   streamdump "log=std" "w6tcp://127.0.0.1:4222;app_name=dump" \
 *              "w6repl://DEMO_TRADES" ["mode=online;replstate=..."]
 */
#include <morva.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The handler writes only this flag, as little else is allowed inside a signal handler. Both
   pumping loops test it between calls to mv_conn_process, so the real shutdown runs in normal
   code. */
static volatile sig_atomic_t stopping = 0;

static void on_signal(int signal_number)
{
    (void)signal_number;
    stopping = 1;
}

struct dump_state {
    char *resume_state; /* last MV_MSG_REPL_STATE text, owned */
    int closed;
};

static void print_dump(const mv_msg_t *msg, const mv_scheme_desc_t *scheme)
{
    char small[4096];
    char *text = small;
    uint32_t size = sizeof small;
    uint32_t rc = mv_msg_dump(msg, scheme, text, &size);
    /* The failed call has put the size it needs into size. A text needing 5000 bytes fails against
       the 4096 on the stack and is dumped again into a heap block of 5000. */
    if (rc == MV_ERR_BUFFERTOOSMALL) {
        text = malloc(size);
        if (text == NULL) {
            fprintf(stderr, "streamdump: out of memory\n");
            return;
        }
        rc = mv_msg_dump(msg, scheme, text, &size);
    }
    if (rc == MV_ERR_OK)
        printf("%s\n", text);
    else
        fprintf(stderr, "streamdump: mv_msg_dump: %s\n", mv_err_getstr(rc));
    /* text still points at the stack array unless the retry allocated a block, and only that block
       may go to free. */
    if (text != small)
        free(text);
}

/* Runs on the pumping thread; the record lives only during the call. */
static uint32_t on_message(mv_conn_t *conn, mv_listener_t *listener, const mv_msg_t *msg, void *user_data)
{
    struct dump_state *state = user_data;
    const mv_scheme_desc_t *scheme = NULL;
    (void)conn;
    /* A listener that cannot give its scheme does not lose the message: the dump is made with a
       null scheme instead. */
    if (mv_lsn_getscheme(listener, &scheme) != MV_ERR_OK)
        scheme = NULL;
    print_dump(msg, scheme);
    if (msg->type == MV_MSG_REPL_STATE && msg->data != NULL) {
        size_t length = strlen(msg->data);
        /* The text must be copied because the record ends with this call. The old state is freed
           only once the copy exists, so a failed malloc keeps the previous state. */
        char *copy = malloc(length + 1);
        if (copy != NULL) {
            memcpy(copy, msg->data, length + 1);
            free(state->resume_state);
            state->resume_state = copy;
        }
    } else if (msg->type == MV_MSG_CLOSE) {
        /* Ends the loop in run and also makes it skip mv_lsn_close. */
        state->closed = 1;
    }
    fflush(stdout);
    return 0;
}

/* Returns 1 so that callers can report an error and set the exit status in one statement. */
static int fail(const char *step, uint32_t rc)
{
    fprintf(stderr, "streamdump: %s: %s (0x%X)\n", step, mv_err_getstr(rc), (unsigned)rc);
    return 1;
}

/* Pumps until the connection is active; 0 when it is. */
static uint32_t wait_active(mv_conn_t *conn)
{
    uint32_t state = MV_STATE_OPENING;
    while (!stopping) {
        uint32_t rc = mv_conn_getstate(conn, &state);
        if (rc != MV_ERR_OK)
            return rc;
        if (state == MV_STATE_ACTIVE)
            return MV_ERR_OK;
        if (state == MV_STATE_ERROR || state == MV_STATE_CLOSED)
            return MV_ERR_INCORRECTSTATE;
        rc = mv_conn_process(conn, 100, 0);
        /* A timeout only ends this round of pumping; the loop then reads the state again. */
        if (rc != MV_ERR_OK && rc != MV_ERR_TIMEOUT)
            return rc;
    }
    /* Reached only when a signal came before the connection was active; run then reports it as a
       failed connect and exits with 1. */
    return MV_ERR_TIMEOUT;
}

/* Resources are released in reverse order of creation, and each goto enters the cleanup at the
   last thing that was made. The listener holds the address of the local state, so it must be
   destroyed before this function returns. */
static int run(const char *conn_url, const char *listener_url, const char *open_settings)
{
    struct dump_state state = {NULL, 0};
    mv_conn_t *conn = NULL;
    mv_listener_t *listener = NULL;
    int status = 0;
    uint32_t rc = mv_conn_new(conn_url, &conn);
    if (rc != MV_ERR_OK)
        return fail("mv_conn_new", rc);
    rc = mv_conn_open(conn, NULL);
    if (rc == MV_ERR_OK)
        rc = wait_active(conn);
    if (rc != MV_ERR_OK) {
        status = fail("connect", rc);
        goto close_connection;
    }
    rc = mv_lsn_new(conn, listener_url, on_message, &state, &listener);
    if (rc != MV_ERR_OK) {
        status = fail("mv_lsn_new", rc);
        goto close_connection;
    }
    rc = mv_lsn_open(listener, open_settings);
    if (rc != MV_ERR_OK) {
        status = fail("mv_lsn_open", rc);
        goto destroy_listener;
    }
    while (!stopping && !state.closed) {
        rc = mv_conn_process(conn, 100, 0);
        if (rc != MV_ERR_OK && rc != MV_ERR_TIMEOUT) {
            status = fail("mv_conn_process", rc);
            break;
        }
    }
    /* True after a signal or a pumping error. The resume state is printed after this close, so a
       state message delivered while closing is still included. */
    if (!state.closed) {
        rc = mv_lsn_close(listener);
        if (rc != MV_ERR_OK)
            status = fail("mv_lsn_close", rc);
    }
    if (state.resume_state != NULL)
        printf("resume state: %s\n", state.resume_state);
destroy_listener:
    mv_lsn_destroy(listener);
close_connection:
    mv_conn_close(conn);
    mv_conn_destroy(conn);
    /* Freed after the listener is gone, because on_message frees and replaces this pointer. */
    free(state.resume_state);
    return status;
}

int main(int argc, char **argv)
{
    uint32_t rc;
    int status;

    /* The program name and three required arguments make 4; the optional open settings make 5. */
    if (argc < 4 || argc > 5) {
        fprintf(stderr,
                "usage: %s <environment settings> <connection URL> <listener URL> [open settings]\n",
                argv[0]);
        return 2;
    }
    signal(SIGINT, on_signal);
    signal(SIGTERM, on_signal);
    rc = mv_env_open(argv[1]);
    if (rc != MV_ERR_OK)
        return fail("mv_env_open", rc);
    status = run(argv[2], argv[3], argc == 5 ? argv[4] : NULL);
    mv_env_close();
    fflush(stdout);
    return status;
}
