select s_acctbal, s_name, n_name, p_partkey, p_mfgr, s_address, s_phone, s_comment
from part p, supplier s, partsupp ps, nation n, region r
where p.p_partkey = ps.ps_partkey and s.s_suppkey = ps.ps_suppkey and p.p_size = 15
  and p.p_type like '%BRASS' and s.s_nationkey = n.n_nationkey and n.n_regionkey = r.r_regionkey
  and r.r_name = 'EUROPE'
  and ps.ps_supplycost = (
    select min(ps2.ps_supplycost) from partsupp ps2, supplier s2, nation n2, region r2
    where p.p_partkey = ps2.ps_partkey and s2.s_suppkey = ps2.ps_suppkey
      and s2.s_nationkey = n2.n_nationkey and n2.n_regionkey = r2.r_regionkey and r2.r_name = 'EUROPE')
order by s_acctbal desc, n_name, s_name, p_partkey
limit 100