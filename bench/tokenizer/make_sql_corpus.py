#!/usr/bin/env python3
"""Writes a deterministic corpus of analytical SQL of about SIZE bytes to stdout, for the token
counting tests and benchmarks.

usage: make_sql_corpus.py SIZE [SEED]
"""
import random
import sys

TABLES = ["orders", "customers", "line_items", "products", "payments", "shipments", "web_events",
          "sessions", "invoices", "suppliers", "inventory_snapshots", "marketing_touches"]
COLUMNS = ["id", "order_id", "customer_id", "product_id", "created_at", "updated_at", "amount",
           "quantity", "status", "region", "country_code", "email", "unit_price", "discount_pct",
           "channel", "is_active", "event_ts", "session_id", "sku", "category", "lifetime_value"]
SCHEMAS = ["analytics.public", "RAW.SALES", "prod_db.marts", '"Finance"."Reporting"', "staging"]
LITERALS = ["'EMEA'", "'APAC'", "'completed'", "'Zürich'", "'São Paulo'", "'東京'", "'N/A'",
            "'it''s'", "'2024-01-01'", "'%@example.com'", "'🚀 launch'", "'Ünïcödé'"]
FUNCS = ["SUM", "COUNT", "AVG", "MAX", "MIN", "COALESCE", "DATE_TRUNC", "LOWER", "TRIM"]


def ident(rng):
    return rng.choice(COLUMNS)


def expr(rng, alias):
    kind = rng.random()
    if kind < 0.4:
        return f"{alias}.{ident(rng)}"
    if kind < 0.6:
        f = rng.choice(FUNCS)
        if f == "DATE_TRUNC":
            return f"DATE_TRUNC('{rng.choice(['day', 'week', 'month'])}', {alias}.{ident(rng)})"
        if f == "COALESCE":
            return f"COALESCE({alias}.{ident(rng)}, {rng.choice(['0', 'NULL', LITERALS[6]])})"
        return f"{f}({alias}.{ident(rng)})"
    if kind < 0.75:
        return (f"CASE WHEN {alias}.{ident(rng)} > {rng.randint(0, 10000)} THEN "
                f"{rng.choice(LITERALS)} ELSE {rng.choice(LITERALS)} END")
    if kind < 0.85:
        return (f"ROW_NUMBER() OVER (PARTITION BY {alias}.{ident(rng)} "
                f"ORDER BY {alias}.{ident(rng)} DESC)")
    return f"{alias}.{ident(rng)} * {rng.choice(['1.0', '100', '0.075', '-1', '3.14159'])}"


def query(rng):
    tables = rng.sample(TABLES, rng.randint(1, 4))
    aliases = [t[0] + str(i) for i, t in enumerate(tables)]
    kw = (lambda s: s.lower()) if rng.random() < 0.3 else (lambda s: s)
    lines = []
    if rng.random() < 0.3:
        lines.append(f"-- {rng.choice(['daily', 'weekly', 'ad hoc'])} report for "
                     f"{rng.choice(['finance', 'growth', 'ops'])} (ticket #{rng.randint(100, 9999)})")
    if rng.random() < 0.25:
        lines.append(f"{kw('WITH')} recent AS (")
        lines.append(f"  {kw('SELECT')} * {kw('FROM')} {rng.choice(SCHEMAS)}.{rng.choice(TABLES)}")
        lines.append(f"  {kw('WHERE')} created_at >= DATEADD(day, -{rng.randint(1, 90)}, "
                     "CURRENT_DATE())")
        lines.append(")")
    cols = [f"{expr(rng, rng.choice(aliases))} {kw('AS')} col_{i}"
            for i in range(rng.randint(1, 8))]
    lines.append(f"{kw('SELECT')}\n    " + ",\n    ".join(cols))
    lines.append(f"{kw('FROM')} {rng.choice(SCHEMAS)}.{tables[0]} {aliases[0]}")
    for t, a in zip(tables[1:], aliases[1:]):
        join = rng.choice(["JOIN", "LEFT OUTER JOIN", "INNER JOIN", "LEFT JOIN"])
        lines.append(f"{kw(join)} {rng.choice(SCHEMAS)}.{t} {a}\n  {kw('ON')} {a}.{ident(rng)} = "
                     f"{aliases[0]}.{ident(rng)}")
    conds = [f"{rng.choice(aliases)}.{ident(rng)} {rng.choice(['=', '<>', '>=', '<', 'LIKE', 'IN'])} "
             + (f"({', '.join(rng.sample(LITERALS, 3))})" if rng.random() < 0.3
                else rng.choice(LITERALS + [str(rng.randint(0, 10**6))]))
             for _ in range(rng.randint(0, 4))]
    if conds:
        lines.append(f"{kw('WHERE')} " + f"\n  {kw('AND')} ".join(conds))
    if rng.random() < 0.5:
        lines.append(f"{kw('GROUP BY')} " + ", ".join(str(i + 1) for i in range(len(cols))))
    if rng.random() < 0.4:
        lines.append(f"{kw('ORDER BY')} 1 {kw(rng.choice(['ASC', 'DESC']))}")
    if rng.random() < 0.3:
        lines.append(f"{kw('LIMIT')} {rng.choice([10, 100, 1000, 50000])}")
    return "\n".join(lines) + ";\n\n"


def main():
    size = int(sys.argv[1])
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 7)
    out = []
    total = 0
    while total < size:
        q = query(rng)
        out.append(q)
        total += len(q.encode("utf-8"))
    sys.stdout.write("".join(out))


if __name__ == "__main__":
    main()
