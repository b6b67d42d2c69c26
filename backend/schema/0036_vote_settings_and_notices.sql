-- A vote's settings once voting has opened, and what a client may write into the trails others
-- read: notices, activity entries, vote audit entries and message times.
--
-- Once a vote has opened (or holds a ballot) the settings that decide who votes and what others
-- learn of a ballot stay as they are: anonymity, results visibility, audience and eligibility,
-- the type and the option mode. A settings change a manager may still make is recorded in the
-- vote's trail by the backend, not by the client.
--
-- Clients insert notices only of the types their own flows send, kept in one table
-- (kelmar.client_notification_types: a later migration that adds a flow adds its type with one
-- insert), to themselves or to users of their own association; staff receive notices only
-- through the server's own flows. Times of notices, activity entries and messages are the
-- server's, the sender of a notice is the token's and the name and picture of an activity entry
-- come from the writer's users row.

-- Vote settings ----------------------------------------------------------------------------------

create or replace function kelmar.vote_settings_locked(v uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from public.votes x
                 where x.id = v and x.status in ('active', 'closed', 'archived'))
         or exists (select 1 from public.vote_ballots b where b.vote_id = v)
$$;
revoke execute on function kelmar.vote_settings_locked(uuid) from public;
grant execute on function kelmar.vote_settings_locked(uuid) to authenticated, service_role;

create or replace function kelmar.votes_settings_guard() returns trigger
language plpgsql set search_path = '' as $$
begin
  if kelmar.is_client_request()
     and (new.is_anonymous, new.result_visibility, new.audience, new.type, new.option_mode,
          new.requires_active_membership, new.requires_attendance, new.requires_dues_compliance,
          new.requires_branch_eligibility)
         is distinct from
         (old.is_anonymous, old.result_visibility, old.audience, old.type, old.option_mode,
          old.requires_active_membership, old.requires_attendance, old.requires_dues_compliance,
          old.requires_branch_eligibility)
     and kelmar.vote_settings_locked(old.id) then
    raise exception 'Voting settings cannot change once voting has opened.'
      using errcode = '42501',
            detail = 'anonymity, results visibility, audience, eligibility, type and option mode';
  end if;
  return new;
end
$$;
create trigger votes_31_settings_guard before update on public.votes
  for each row execute function kelmar.votes_settings_guard();

-- The rules of an open vote stay as they are. A vote published at once gets its first rules
-- right after its row, in one insert: rules are added only to a vote that takes no ballot yet
-- or has no other rules.
create or replace function kelmar.vote_rules_added_late(p_added uuid[]) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from public.vote_eligibility_rules a
                 where a.id = any (p_added) and kelmar.vote_settings_locked(a.vote_id)
                   and (kelmar.vote_has_ballots(a.vote_id)
                        or exists (select 1 from public.vote_eligibility_rules r
                                   where r.vote_id = a.vote_id and r.id <> all (p_added))))
$$;
revoke execute on function kelmar.vote_rules_added_late(uuid[]) from public;
grant execute on function kelmar.vote_rules_added_late(uuid[]) to authenticated, service_role;

create or replace function kelmar.vote_eligibility_guard() returns trigger
language plpgsql set search_path = '' as $$
begin
  if kelmar.is_client_request()
     and (kelmar.vote_settings_locked(old.vote_id)
          or (tg_op = 'UPDATE' and kelmar.vote_settings_locked(new.vote_id))) then
    raise exception 'Voting settings cannot change once voting has opened.'
      using errcode = '42501';
  end if;
  return case when tg_op = 'DELETE' then old else new end;
end
$$;
create trigger vote_eligibility_rules_30_guard
  before update or delete on public.vote_eligibility_rules
  for each row execute function kelmar.vote_eligibility_guard();

create or replace function kelmar.vote_eligibility_insert_guard() returns trigger
language plpgsql set search_path = '' as $$
begin
  if kelmar.is_client_request()
     and kelmar.vote_rules_added_late(array(select a.id from added a)) then
    raise exception 'Voting settings cannot change once voting has opened.'
      using errcode = '42501';
  end if;
  return null;
end
$$;
create trigger vote_eligibility_rules_31_insert_guard
  after insert on public.vote_eligibility_rules referencing new table as added
  for each statement execute function kelmar.vote_eligibility_insert_guard();

-- A client's change of a vote's settings (anything beyond its status and the stamps that go
-- with it; the guard writes the writer into created_by) is recorded by the backend, in the trail
-- and in the activity log.
create or replace function kelmar.votes_settings_audit() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  v_actor uuid := auth.uid();
  v_name text := kelmar.vote_actor_name(auth.uid());
  v_title text := coalesce(nullif(new.title, ''), 'Vote');
  v_description text;
begin
  if not (kelmar.changed_columns(to_jsonb(old), to_jsonb(new))
          <@ array['status', 'published_at', 'closed_at', 'updated_at', 'created_by']) then
    v_description := v_name || ' updated ' || v_title || '.';
    insert into public.vote_audit_logs (association_id, vote_id, actor_user_id, actor_name,
                                        action, description, severity)
    values (new.association_id, new.id,
            (select u.id from public.users u where u.id = v_actor), v_name, 'updated',
            left(v_description, 2000), 'info');
    insert into public.activity_logs (association_id, user_id, user_name, user_avatar, action,
                                      entity_type, entity_id, entity_name, description, metadata,
                                      icon_type, severity)
    values (new.association_id, (select u.id from public.users u where u.id = v_actor), v_name,
            (select u.avatar_url from public.users u where u.id = v_actor), 'update',
            'election', new.id::text, v_title, v_description,
            jsonb_build_object('vote_id', new.id, 'vote_audit_action', 'updated'), 'election',
            'info');
  end if;
  return null;
end
$$;
revoke execute on function kelmar.votes_settings_audit() from public;
create trigger votes_60_settings_audit after update on public.votes
  for each row when (current_user in ('anon', 'authenticated'))
  execute function kelmar.votes_settings_audit();

-- A ballot's entry on a named vote says what happened in the backend's words too.
create or replace function kelmar.vote_audit_guard() returns trigger
language plpgsql set search_path = '' as $$
begin
  if kelmar.is_client_request() then
    new.actor_user_id := kelmar.vote_member_id();
    new.actor_name := kelmar.vote_actor_name(auth.uid());
    new.created_at := now();
    if new.action in ('voted', 'updated_vote') then
      new.description := new.actor_name || case new.action when 'voted' then ' submitted a vote.'
                                                else ' updated a submitted vote.' end;
    end if;
  end if;
  if new.action in ('voted', 'updated_vote') and kelmar.vote_is_anonymous(new.vote_id) then
    new.actor_user_id := null;
    new.actor_name := 'Anonymous voter';
    new.description := case new.action when 'voted' then 'A ballot was submitted.'
                                       else 'A submitted ballot was updated.' end;
    new.created_at := kelmar.vote_anonymous_ballot_entry(new.vote_id, new.action, new.severity,
                                                         coalesce(new.created_at, now()));
  end if;
  return new;
end
$$;

-- Notices ---------------------------------------------------------------------------------------

-- The types of notice the app's own flows insert from a client. Another flow's type is one
-- insert: `insert into kelmar.client_notification_types (type) values ('...')`.
create table kelmar.client_notification_types (
  type text primary key,
  constraint client_notification_types_type_check check (length(type) between 1 and 60)
);
revoke all on kelmar.client_notification_types from public, anon, authenticated;
insert into kelmar.client_notification_types (type) values
  -- a vote's lifecycle, to its eligible members
  ('vote_created'), ('vote_published'), ('vote_live'), ('vote_closed'), ('vote_archived'),
  ('vote_cancelled'),
  -- a meeting's schedule, moves and reminders, to its participants
  ('meeting_upcoming'), ('meeting_live'), ('meeting_completed'), ('meeting_cancelled'),
  ('meeting_draft'), ('meeting_reminder'), ('meeting_update'),
  -- announcements, and every finance notice (stored under this type)
  ('announcement_posted');

create or replace function kelmar.is_client_notification_type(t text) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from kelmar.client_notification_types x where x.type = t)
$$;
revoke execute on function kelmar.is_client_notification_type(text) from public;
grant execute on function kelmar.is_client_notification_type(text) to authenticated, service_role;

-- Who sent a notice, from the sender's token; null for the server's own flows.
alter table public.notifications add column sender_id uuid;

create or replace function kelmar.notifications_insert_guard() returns trigger
language plpgsql set search_path = '' as $$
begin
  if kelmar.is_client_request() then
    if not kelmar.is_client_notification_type(new.type) then
      raise exception 'This type of notification cannot be sent from the app.'
        using errcode = '42501';
    end if;
    new.sender_id := auth.uid();
    new.created_at := now();
    new.is_read := false;
  end if;
  return new;
end
$$;
create trigger notifications_20_insert_guard before insert on public.notifications
  for each row execute function kelmar.notifications_insert_guard();

-- Staff are told only by the server's flows; no client addresses a notice to them.
drop policy notifications_insert_to_staff on public.notifications;

-- Activity entries and messages -------------------------------------------------------------------

-- The writer's name and picture as their users row has them, whatever the client sent; read by
-- the owner, since a member may not read every column of the row.
create or replace function kelmar.activity_logs_guard() returns trigger
language plpgsql set search_path = '' as $$
begin
  if kelmar.is_client_request() then
    new := kelmar.activity_logs_fill(new);
  end if;
  return new;
end
$$;
create or replace function kelmar.activity_logs_fill(r public.activity_logs)
returns public.activity_logs
language plpgsql stable security definer set search_path = '' as $$
begin
  select coalesce(nullif(btrim(coalesce(u.first_name, '') || ' ' || coalesce(u.last_name, '')),
                           ''),
                  nullif(btrim(u.email), ''), 'Unknown User'),
         u.avatar_url
    into r.user_name, r.user_avatar
    from public.users u where u.id = r.user_id;
  r.user_name := coalesce(r.user_name, 'Unknown User');
  r.created_at := now();
  return r;
end
$$;
revoke execute on function kelmar.activity_logs_fill(public.activity_logs) from public;
grant execute on function kelmar.activity_logs_fill(public.activity_logs)
  to authenticated, service_role;
create trigger activity_logs_20_guard before insert on public.activity_logs
  for each row execute function kelmar.activity_logs_guard();

create or replace function kelmar.messages_time_guard() returns trigger
language plpgsql set search_path = '' as $$
begin
  if kelmar.is_client_request() then
    new.created_at := now();
  end if;
  return new;
end
$$;
create trigger messages_20_time_guard before insert on public.messages
  for each row execute function kelmar.messages_time_guard();
