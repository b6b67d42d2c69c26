-- Realtime deliveries withheld from a role regardless of its rights on the table. The change
-- fan-out reads this with the role's column rights and sends the listed change types of the
-- table to none of that role's subscribers.

create table if not exists kelmar_meta.realtime_withheld (
  relid regclass not null,
  role text not null,
  type text not null check (type in ('INSERT', 'UPDATE', 'DELETE')),
  primary key (relid, role, type)
);
grant select on kelmar_meta.realtime_withheld to authenticator;

-- Callers without a session learn of no newly registered association: the id of an association
-- that is still waiting for its first administrator is worth nothing to anyone else.
insert into kelmar_meta.realtime_withheld (relid, role, type)
values ('public.associations', 'anon', 'INSERT')
on conflict do nothing;
