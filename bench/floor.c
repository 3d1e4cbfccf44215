/* The protocol floor: posts a query to Trino and follows "nextUri" to the end with one reused
 * libcurl handle, discarding the bodies. Prints the bytes of JSON received.
 *   floor URL SQL [REPEAT]   the query REPEAT times in one process (W1-W3)
 *   floor URL --connect N    N times a new handle (a new TCP connection) asking GET /v1/info (W4)
 * No Accept-Encoding is sent: the server answers uncompressed, as it does to the driver. */
#include <curl/curl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct page
{
    char* data;
    size_t size, cap;
    unsigned long long total;
};

/* Keeps only the head of each body (where "nextUri" is) and counts every byte. */
static size_t on_body(char* in, size_t size, size_t n, void* user)
{
    struct page* p = user;
    size_t len = size * n;
    p->total += len;
    if (p->size < 4096)
    {
        size_t take = len < 4096 - p->size ? len : 4096 - p->size;
        if (p->size + take + 1 > p->cap)
        {
            p->cap = 8192;
            p->data = realloc(p->data, p->cap);
        }
        memcpy(p->data + p->size, in, take);
        p->size += take;
        p->data[p->size] = 0;
    }
    return len;
}

static int next_uri(const struct page* p, char* out, size_t cap)
{
    const char* k = p->data ? strstr(p->data, "\"nextUri\":\"") : NULL;
    if (!k)
        return 0;
    k += 11;
    const char* e = strchr(k, '"');
    if (!e || (size_t)(e - k) >= cap)
        return 0;
    memcpy(out, k, e - k);
    out[e - k] = 0;
    return 1;
}

static int run_query(CURL* h, const char* base, const char* sql, struct page* p)
{
    char url[4096];
    snprintf(url, sizeof url, "%s/v1/statement", base);
    struct curl_slist* hdr = curl_slist_append(NULL, "X-Trino-User: bench");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, hdr);
    curl_easy_setopt(h, CURLOPT_URL, url);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, sql);
    p->size = 0;
    if (curl_easy_perform(h) != CURLE_OK)
        return fprintf(stderr, "floor: POST failed\n"), 1;
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    while (next_uri(p, url, sizeof url))
    {
        curl_easy_setopt(h, CURLOPT_URL, url);
        p->size = 0;
        if (curl_easy_perform(h) != CURLE_OK)
            return fprintf(stderr, "floor: GET failed\n"), 1;
    }
    if (p->data && strstr(p->data, "\"error\":"))
        return fprintf(stderr, "floor: query failed: %.300s\n", p->data), 1;
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, NULL);
    curl_slist_free_all(hdr);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc < 3)
        return fprintf(stderr, "usage: floor URL SQL [REPEAT] | floor URL --connect N\n"), 2;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    struct page p = {0};
    if (0 == strcmp(argv[2], "--connect"))
    {
        int n = argc > 3 ? atoi(argv[3]) : 100;
        char url[4096];
        snprintf(url, sizeof url, "%s/v1/info", argv[1]);
        for (int i = 0; i < n; ++i)
        {
            CURL* h = curl_easy_init();
            curl_easy_setopt(h, CURLOPT_URL, url);
            curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
            curl_easy_setopt(h, CURLOPT_WRITEDATA, &p);
            if (curl_easy_perform(h) != CURLE_OK)
                return fprintf(stderr, "floor: GET /v1/info failed\n"), 1;
            curl_easy_cleanup(h);
        }
    }
    else
    {
        int repeat = argc > 3 ? atoi(argv[3]) : 1;
        CURL* h = curl_easy_init();
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &p);
        for (int i = 0; i < repeat; ++i)
            if (run_query(h, argv[1], argv[2], &p))
                return 1;
        curl_easy_cleanup(h);
    }
    printf("bytes %llu\n", p.total);
    free(p.data);
    curl_global_cleanup();
    return 0;
}
