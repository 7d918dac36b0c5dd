/*
 * The C side of the Python snapshot benchmark: a replication listener that
 * reads a stream until it is online into a record list, as a C client that
 * keeps the records would (each record's bytes and null indicators copied,
 * one entry per record).  Prints one JSON line: records, seconds from open
 * to online, and the list's bytes.
 *
 *   python_bench_c_listener URL STREAM
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <morva.h>

/* The entry owns data, one malloc block, so a single free releases the values and the indicators.
   With size 41 and num_nulls 5 the block is 46 bytes and the indicators sit at offsets 41 to 45. */
typedef struct {
    size_t table;
    int64_t rev;
    size_t size;
    unsigned char *data;   /* size bytes, then num_nulls indicator bytes */
    uint32_t num_nulls;
} record_t;

/* Filled by on_message through user_data and read by main. It must start zeroed: the first realloc
   then gets NULL and acts as malloc. */
typedef struct {
    record_t *items;
    size_t count;
    size_t capacity;
    size_t bytes;          /* what the list holds: entries and copies */
    int online;
    int closed;
    int failed;
} record_list_t;

/* Returns 0 when memory runs out. count and bytes move only after both allocations succeed, so a
   failed call leaves the earlier entries intact. */
static int append(record_list_t *list, const mv_msg_repldata_t *msg)
{
    record_t *item;
    uint32_t nulls = msg->nulls != NULL ? msg->num_nulls : 0;
    if (list->count == list->capacity) {
        /* Doubling keeps the average copying per record constant: 3000 records take three
           allocations, of 1024, 2048 and 4096 entries. */
        size_t capacity = list->capacity ? list->capacity * 2 : 1024;
        /* A failed realloc keeps the old block, so its result must not overwrite list->items
           before the check. */
        record_t *items = realloc(list->items, capacity * sizeof *items);
        if (items == NULL)
            return 0;
        list->items = items;
        list->capacity = capacity;
    }
    item = &list->items[list->count];
    item->data = malloc(msg->data_size + nulls);
    if (item->data == NULL)
        return 0;
    memcpy(item->data, msg->data, msg->data_size);
    if (nulls != 0)
        memcpy(item->data + msg->data_size, msg->nulls, nulls);
    item->table = msg->msg_index;
    item->rev = msg->rev;
    item->size = msg->data_size;
    item->num_nulls = nulls;
    /* Counts the copied bytes alone; main adds the array's slots when it prints. */
    list->bytes += msg->data_size + nulls;
    ++list->count;
    return 1;
}

static uint32_t on_message(mv_conn_t *conn, mv_listener_t *listener, const mv_msg_t *msg, void *user_data)
{
    record_list_t *list = user_data;
    (void)conn;
    (void)listener;
    /* The cast holds only for MV_MSG_REPLDATA, so the type is tested before append runs. */
    if (msg->type == MV_MSG_REPLDATA && !append(list, (const mv_msg_repldata_t *)msg))
        list->failed = 1;
    else if (msg->type == MV_MSG_REPL_ONLINE)
        list->online = 1;
    else if (msg->type == MV_MSG_CLOSE)
        list->closed = 1;
    return 0;
}

static double seconds_now(void)
{
    struct timespec now;
    /* The monotonic clock keeps wall-clock adjustments out of the measured time. */
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static int fail(const char *what, uint32_t code)
{
    fprintf(stderr, "python_bench_c_listener: %s: %s\n", what, mv_err_getstr(code));
    return 1;
}

int main(int argc, char **argv)
{
    char url[512], stream[300];
    mv_conn_t *conn = NULL;
    mv_listener_t *listener = NULL;
    record_list_t list = {0};
    uint32_t code, state = MV_STATE_CLOSED;
    double start, elapsed;
    size_t i;

    if (argc != 3) {
        fprintf(stderr, "usage: python_bench_c_listener URL STREAM\n");
        return 2;
    }
    snprintf(url, sizeof url, "%s;app_name=bench_c;timeout=20000", argv[1]);
    snprintf(stream, sizeof stream, "w6repl://%s", argv[2]);
    if ((code = mv_env_open("subsystems=mq,replclient")) != MV_ERR_OK)
        return fail("environment", code);
    if ((code = mv_conn_new(url, &conn)) != MV_ERR_OK || (code = mv_conn_open(conn, NULL)) != MV_ERR_OK)
        return fail("connection", code);
    /* Waiting for the active state here keeps connection setup out of the timing. */
    while (state != MV_STATE_ACTIVE) {
        mv_conn_process(conn, 50, 0);
        if ((code = mv_conn_getstate(conn, &state)) != MV_ERR_OK || state == MV_STATE_ERROR)
            return fail("connection state", code);
    }
    if ((code = mv_lsn_new(conn, stream, on_message, &list, &listener)) != MV_ERR_OK)
        return fail("listener", code);
    start = seconds_now();
    if ((code = mv_lsn_open(listener, "mode=snapshot+online")) != MV_ERR_OK)
        return fail("opening the listener", code);
    while (!list.online && !list.closed && !list.failed) {
        code = mv_conn_process(conn, 100, 0);
        /* A timeout only means that nothing arrived within 100 ms, so the wait goes on. */
        if (code != MV_ERR_OK && code != MV_ERR_TIMEOUT)
            return fail("receiving", code);
    }
    /* Taken before the teardown, which would otherwise count as receiving time. */
    elapsed = seconds_now() - start;
    mv_lsn_destroy(listener);
    mv_conn_close(conn);
    mv_conn_destroy(conn);
    mv_env_close();
    if (!list.online)
        return fail("the stream did not come online", MV_ERR_INTERNAL);
    /* Unused slots count too: 1500 records are charged for 2048 entries. */
    printf("{\"records\": %zu, \"seconds\": %.6f, \"list_bytes\": %zu}\n", list.count, elapsed,
           list.bytes + list.capacity * sizeof(record_t));
    /* The copies go first, since their pointers live in the items array. */
    for (i = 0; i < list.count; ++i)
        free(list.items[i].data);
    free(list.items);
    return 0;
}
