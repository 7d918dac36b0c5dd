/* Built with -std=c99 -pedantic: the header is plain C, and a C program links. */
#include <morva.h>
#include <stdio.h>
#include <string.h>

static uint32_t on_message(mv_conn_t *conn, mv_listener_t *listener, const mv_msg_t *msg, void *user)
{
    (void)conn;
    (void)listener;
    (void)msg;
    (void)user;
    return MV_ERR_OK;
}

int main(void)
{
    mv_callback_t callback = on_message;
    mv_msg_repldata_t record;
    memset(&record, 0, sizeof record);
    record.type = MV_MSG_REPLDATA;
    if ((size_t)&record.rev % 8 != 0)
        return 1;
    if (strcmp(mv_err_getstr(MV_ERR_UNDERFLOW), "MV:UNDERFLOW") != 0)
        return 2;
    {
        /* The version macros agree with each other. */
        char version[32];
        sprintf(version, "%d.%d.%d", MORVA_VERSION_MAJOR, MORVA_VERSION_MINOR, MORVA_VERSION_PATCH);
        if (strcmp(version, MORVA_VERSION_STRING) != 0)
            return 3;
    }
    (void)callback;
    puts(mv_err_getstr(MV_ERR_OK));
    return 0;
}
