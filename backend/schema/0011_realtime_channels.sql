-- Private realtime channels. A channel joined with `private: true` is authorised by row
-- security on realtime.messages: a role that may select a row of the topic may receive, one
-- that may insert may send, separately for broadcast and presence. Policies name the topic
-- through realtime.topic(), which the server sets for the check. The rows exist only for the
-- length of the check: nothing is stored.

create schema if not exists realtime;
grant usage on schema realtime to anon, authenticated, service_role;

create table if not exists realtime.messages (
  id bigserial primary key,
  topic text not null,
  extension text not null check (extension in ('broadcast', 'presence')),
  event text,
  payload jsonb,
  private boolean not null default true,
  inserted_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
alter table realtime.messages enable row level security;
revoke all on realtime.messages from public;
grant select, insert on realtime.messages to anon, authenticated, service_role;
grant usage on sequence realtime.messages_id_seq to anon, authenticated, service_role;

-- The topic under check, without the "realtime:" prefix of the wire.
create or replace function realtime.topic() returns text
language sql stable set search_path = '' as $$
  select nullif(current_setting('realtime.topic', true), '')
$$;
revoke all on function realtime.topic() from public;
grant execute on function realtime.topic() to anon, authenticated, service_role;

-- A row of the topic for the select check, written past row security. Only the server's login
-- calls it, inside the check below, which undoes the row.
create or replace function kelmar_meta.realtime_probe_message(p_topic text, p_extension text)
returns bigint
language sql security definer set search_path = '' as $$
  insert into realtime.messages (topic, extension) values (p_topic, p_extension) returning id
$$;
revoke all on function kelmar_meta.realtime_probe_message(text, text) from public;
grant execute on function kelmar_meta.realtime_probe_message(text, text) to authenticator;

-- What `p_role` with `p_claims` may do on `p_topic`: a JSON list of "read:broadcast",
-- "read:presence", "write:broadcast", "write:presence". Each probe runs in a subtransaction
-- that is rolled back on purpose, which also restores the role and the claims.
create or replace function kelmar_meta.realtime_topic_rights(p_topic text, p_role text,
                                                             p_claims jsonb)
returns jsonb
language plpgsql set search_path = '' as $$
declare
  v_ext text;
  v_id bigint;
  v_read boolean;
  v_write boolean;
  v_out jsonb := '[]';
begin
  if p_role not in ('anon', 'authenticated', 'service_role') then
    return v_out;
  end if;
  foreach v_ext in array array['broadcast', 'presence'] loop
    v_read := false;
    v_write := false;
    begin
      v_id := kelmar_meta.realtime_probe_message(p_topic, v_ext);
      perform set_config('role', p_role, true),
              set_config('request.jwt.claims', coalesce(p_claims, '{}')::text, true),
              set_config('request.jwt.claim.sub', coalesce(p_claims ->> 'sub', ''), true),
              set_config('request.jwt.claim.role', p_role, true),
              set_config('realtime.topic', p_topic, true);
      v_read := exists (select 1 from realtime.messages m where m.id = v_id);
      raise exception 'realtime probe done';
    exception when others then
      null;
    end;
    begin
      perform set_config('role', p_role, true),
              set_config('request.jwt.claims', coalesce(p_claims, '{}')::text, true),
              set_config('request.jwt.claim.sub', coalesce(p_claims ->> 'sub', ''), true),
              set_config('request.jwt.claim.role', p_role, true),
              set_config('realtime.topic', p_topic, true);
      insert into realtime.messages (topic, extension) values (p_topic, v_ext);
      v_write := true;
      raise exception 'realtime probe done';
    exception when others then
      null;
    end;
    if v_read then
      v_out := v_out || to_jsonb('read:' || v_ext);
    end if;
    if v_write then
      v_out := v_out || to_jsonb('write:' || v_ext);
    end if;
  end loop;
  return v_out;
end
$$;
revoke all on function kelmar_meta.realtime_topic_rights(text, text, jsonb) from public;
grant execute on function kelmar_meta.realtime_topic_rights(text, text, jsonb) to authenticator;

-- The app's own topics are "<name>:<association id>" ("online_users:<id>",
-- "force_logout:<id>"): the association's users and the platform staff share them.
create or replace function kelmar.realtime_topic_association(p_topic text) returns uuid
language sql immutable set search_path = '' as $$
  select case
           when p_topic ~ '^[a-z_]+:[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
             then split_part(p_topic, ':', 2)::uuid
         end
$$;
revoke all on function kelmar.realtime_topic_association(text) from public;
grant execute on function kelmar.realtime_topic_association(text) to authenticated;

drop policy if exists association_topics_select on realtime.messages;
create policy association_topics_select on realtime.messages for select to authenticated
  using (kelmar.is_member_of(kelmar.realtime_topic_association(realtime.topic()))
         or (kelmar.realtime_topic_association(realtime.topic()) is not null
             and kelmar.is_staff()));

drop policy if exists association_topics_insert on realtime.messages;
create policy association_topics_insert on realtime.messages for insert to authenticated
  with check (topic = realtime.topic()
              and (kelmar.is_member_of(kelmar.realtime_topic_association(realtime.topic()))
                   or (kelmar.realtime_topic_association(realtime.topic()) is not null
                       and kelmar.is_staff())));
