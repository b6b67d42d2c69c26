-- Live meetings: the association's video rooms with their audience, hosts, participants, waiting
-- room, chat and provider sessions.
--
-- One decision, kelmar.live_meeting_decisions(), says for the caller what they may do with each
-- live meeting of their association (see, join, use media, wait for admission, their role, whether
-- they moderate or host); every policy, trigger and room function asks it. Child rows name their
-- live meeting and its association together (composite keys), so a row can never point at another
-- association's meeting. Start, end and join times, authors and decided states are the server's.

-- Live meetings ----------------------------------------------------------------------------------

create table public.live_meetings (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  linked_meeting_id uuid,
  title text not null,
  description text,
  scheduled_start timestamptz,
  scheduled_end timestamptz,
  expected_duration_minutes integer not null default 60,
  timezone text,
  status text not null default 'scheduled',
  host_id uuid not null,
  host_name text,
  host_avatar text,
  provider text not null default 'livekit',
  provider_room_id text not null default '',
  chat_enabled boolean not null default true,
  reactions_enabled boolean not null default false,
  waiting_room_enabled boolean not null default false,
  approval_required_to_join boolean not null default false,
  watch_only_mode boolean not null default false,
  allow_participants_to_use_media boolean not null default true,
  attendance_tracking_enabled boolean not null default true,
  allow_all_members boolean not null default true,
  locked boolean not null default false,
  participant_policy text not null default 'all_members',
  required_plan text,
  max_participants integer,
  host_controls_note text,
  actual_started_at timestamptz,
  actual_ended_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint live_meetings_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade,
  constraint live_meetings_host_id_fkey foreign key (host_id)
    references public.users (id) on delete cascade,
  constraint live_meetings_linked_meeting_fkey foreign key (linked_meeting_id, association_id)
    references public.meetings (id, association_id) on delete set null (linked_meeting_id),
  constraint live_meetings_id_association_key unique (id, association_id),
  constraint live_meetings_status_check
    check (status in ('scheduled', 'waiting', 'live', 'ended', 'cancelled')),
  constraint live_meetings_policy_check
    check (participant_policy in ('all_members', 'selected_members', 'selected_roles',
                                  'executives_only', 'linked_meeting_participants')),
  constraint live_meetings_sizes check (
    length(title) between 1 and 200 and coalesce(length(description), 0) <= 5000
    and coalesce(length(timezone), 0) <= 64 and coalesce(length(host_name), 0) <= 200
    and coalesce(length(host_avatar), 0) <= 2000 and length(provider) <= 32
    and length(provider_room_id) <= 200 and coalesce(length(required_plan), 0) <= 60
    and coalesce(length(host_controls_note), 0) <= 2000
    and expected_duration_minutes between 0 and 1440
    and (max_participants is null or max_participants between 0 and 100000))
);
create index live_meetings_association_start_idx
  on public.live_meetings (association_id, scheduled_start);
create index live_meetings_linked_idx on public.live_meetings (linked_meeting_id)
  where linked_meeting_id is not null;

-- The audience lists: replaced wholesale when a meeting's audience is saved.
create table public.live_meeting_cohosts (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  live_meeting_id uuid not null,
  user_id uuid not null,
  constraint live_meeting_cohosts_meeting_fkey foreign key (live_meeting_id, association_id)
    references public.live_meetings (id, association_id) on delete cascade,
  constraint live_meeting_cohosts_user_id_fkey foreign key (user_id)
    references public.users (id) on delete cascade,
  constraint live_meeting_cohosts_meeting_user_key unique (live_meeting_id, user_id)
);

create table public.live_meeting_audience_roles (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  live_meeting_id uuid not null,
  role_slug text not null,
  constraint live_meeting_audience_roles_meeting_fkey foreign key (live_meeting_id, association_id)
    references public.live_meetings (id, association_id) on delete cascade,
  constraint live_meeting_audience_roles_meeting_role_key unique (live_meeting_id, role_slug),
  constraint live_meeting_audience_roles_sizes check (length(role_slug) between 1 and 60)
);

create table public.live_meeting_selected_members (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  live_meeting_id uuid not null,
  member_id uuid not null,
  constraint live_meeting_selected_members_meeting_fkey
    foreign key (live_meeting_id, association_id)
    references public.live_meetings (id, association_id) on delete cascade,
  constraint live_meeting_selected_members_member_id_fkey foreign key (member_id)
    references public.users (id) on delete cascade,
  constraint live_meeting_selected_members_meeting_member_key unique (live_meeting_id, member_id)
);

-- Room tables --------------------------------------------------------------------------------------

create table public.live_meeting_participants (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  live_meeting_id uuid not null,
  user_id uuid not null,
  user_name text,
  user_email text,
  user_avatar text,
  role text not null default 'viewer',
  status text not null default 'pending',
  participation_mode text not null default 'interactive',
  can_use_media boolean not null default false,
  camera_enabled boolean not null default false,
  mic_enabled boolean not null default false,
  muted_by_host boolean not null default false,
  raised_hand boolean not null default false,
  connection_state text not null default 'connecting',
  joined_at timestamptz,
  left_at timestamptz,
  last_seen_at timestamptz,
  first_joined_at timestamptz,
  total_watch_seconds integer not null default 0,
  removed_reason text not null default '',
  provider_participant_id text not null default '',
  updated_at timestamptz not null default now(),
  constraint live_meeting_participants_meeting_fkey foreign key (live_meeting_id, association_id)
    references public.live_meetings (id, association_id) on delete cascade,
  constraint live_meeting_participants_user_id_fkey foreign key (user_id)
    references public.users (id) on delete cascade,
  constraint live_meeting_participants_meeting_user_key unique (live_meeting_id, user_id),
  constraint live_meeting_participants_values check (
    role in ('host', 'cohost', 'speaker', 'viewer')
    and status in ('pending', 'admitted', 'joined', 'left', 'removed', 'rejected')
    and participation_mode in ('interactive', 'watch_only')
    and connection_state in ('connecting', 'connected', 'reconnecting', 'disconnected')
    and total_watch_seconds >= 0),
  constraint live_meeting_participants_sizes check (
    coalesce(length(user_name), 0) <= 200 and coalesce(length(user_email), 0) <= 254
    and coalesce(length(user_avatar), 0) <= 2000 and length(removed_reason) <= 200
    and length(provider_participant_id) <= 200)
);
create index live_meeting_participants_association_meeting_idx
  on public.live_meeting_participants (association_id, live_meeting_id);
create index live_meeting_participants_user_idx on public.live_meeting_participants (user_id);

create table public.live_meeting_waiting_room (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  live_meeting_id uuid not null,
  user_id uuid not null,
  user_name text,
  user_email text,
  user_avatar text,
  requested_at timestamptz not null default now(),
  status text not null default 'pending',
  requested_mode text not null default 'interactive',
  request_note text,
  updated_at timestamptz not null default now(),
  constraint live_meeting_waiting_room_meeting_fkey foreign key (live_meeting_id, association_id)
    references public.live_meetings (id, association_id) on delete cascade,
  constraint live_meeting_waiting_room_user_id_fkey foreign key (user_id)
    references public.users (id) on delete cascade,
  constraint live_meeting_waiting_room_values check (
    status in ('pending', 'admitted', 'rejected')
    and requested_mode in ('interactive', 'watch_only')),
  constraint live_meeting_waiting_room_sizes check (
    coalesce(length(user_name), 0) <= 200 and coalesce(length(user_email), 0) <= 254
    and coalesce(length(user_avatar), 0) <= 2000 and coalesce(length(request_note), 0) <= 1000)
);
create index live_meeting_waiting_room_meeting_idx
  on public.live_meeting_waiting_room (live_meeting_id, status);

create table public.live_meeting_chat_messages (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  live_meeting_id uuid not null,
  user_id uuid not null,
  user_name text,
  user_avatar text,
  message text not null,
  message_type text not null default 'chat',
  created_at timestamptz not null default now(),
  constraint live_meeting_chat_messages_meeting_fkey foreign key (live_meeting_id, association_id)
    references public.live_meetings (id, association_id) on delete cascade,
  constraint live_meeting_chat_messages_user_id_fkey foreign key (user_id)
    references public.users (id) on delete cascade,
  constraint live_meeting_chat_messages_values check (
    message_type = 'chat' and length(btrim(message)) between 1 and 2000
    and coalesce(length(user_name), 0) <= 200 and coalesce(length(user_avatar), 0) <= 2000)
);
create index live_meeting_chat_messages_meeting_idx
  on public.live_meeting_chat_messages (live_meeting_id, created_at);

create table public.live_meeting_provider_sessions (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  live_meeting_id uuid not null,
  provider text not null default 'livekit',
  provider_room_id text,
  provider_token text,
  status text,
  metadata jsonb not null default '{}',
  created_by uuid,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint live_meeting_provider_sessions_meeting_fkey
    foreign key (live_meeting_id, association_id)
    references public.live_meetings (id, association_id) on delete cascade,
  constraint live_meeting_provider_sessions_created_by_fkey foreign key (created_by)
    references public.users (id) on delete set null,
  -- join tokens are never stored
  constraint live_meeting_provider_sessions_no_token check (provider_token is null),
  constraint live_meeting_provider_sessions_sizes check (
    length(provider) <= 32 and coalesce(length(provider_room_id), 0) <= 200
    and coalesce(length(status), 0) <= 32 and jsonb_typeof(metadata) = 'object'
    and octet_length(metadata::text) <= 4000)
);
create index live_meeting_provider_sessions_meeting_idx
  on public.live_meeting_provider_sessions (live_meeting_id, created_at);

-- The decision ------------------------------------------------------------------------------------

create type kelmar.live_meeting_access as (
  live_meeting_id uuid,
  can_view boolean,
  can_join boolean,
  can_use_media boolean,
  requires_approval boolean,
  role text,
  moderates boolean,
  hosts boolean,
  chat_enabled boolean
);

-- What the caller may do with each live meeting of their association: nothing for an inactive
-- caller; host and co-hosts everything; the audience by the meeting's policy, with media unless
-- the meeting is watch-only or keeps media to its hosts. Policies call it in an uncorrelated
-- sub-select, so the caller's facts are read once per statement.
create or replace function kelmar.live_meeting_decisions() returns setof kelmar.live_meeting_access
language sql stable security definer set search_path = '' as $$
  with me as (
    select u.id, u.association_id, kelmar.norm_role(u.role_slug) as role_slug,
           kelmar.is_host_role() as host_role
    from public.users u
    where u.id = auth.uid() and u.is_active is not false
  ),
  d as (
    select m.id, m.host_id = me.id as hosts,
           exists (select 1 from public.live_meeting_cohosts c
                   where c.live_meeting_id = m.id and c.user_id = me.id) as cohosts,
           case m.participant_policy
             when 'selected_members' then
               exists (select 1 from public.live_meeting_selected_members s
                       where s.live_meeting_id = m.id and s.member_id = me.id)
             when 'selected_roles' then
               exists (select 1 from public.live_meeting_audience_roles r
                       where r.live_meeting_id = m.id and r.role_slug = me.role_slug)
             when 'executives_only' then me.host_role
             when 'linked_meeting_participants' then
               exists (select 1 from public.live_meeting_selected_members s
                       where s.live_meeting_id = m.id and s.member_id = me.id)
               or exists (select 1 from public.live_meeting_audience_roles r
                          where r.live_meeting_id = m.id and r.role_slug = me.role_slug)
             else true
           end as audience,
           not m.watch_only_mode and m.allow_participants_to_use_media as audience_media,
           m.waiting_room_enabled or m.approval_required_to_join as approval,
           m.chat_enabled
    from public.live_meetings m
    join me on m.association_id = me.association_id
  )
  select d.id,
         d.hosts or d.cohosts or d.audience,
         d.hosts or d.cohosts or d.audience,
         d.hosts or d.cohosts or (d.audience and d.audience_media),
         not (d.hosts or d.cohosts) and d.audience and d.approval,
         case when d.hosts then 'host' when d.cohosts then 'cohost'
              when d.audience and d.audience_media then 'speaker' else 'viewer' end,
         d.hosts or d.cohosts,
         d.hosts,
         d.chat_enabled
  from d
$$;

-- The caller's decision for one meeting; none (all null) when it is not theirs to see.
create or replace function kelmar.live_meeting_decision(p_meeting uuid)
returns kelmar.live_meeting_access
language sql stable security definer set search_path = '' as $$
  select d from kelmar.live_meeting_decisions() d where d.live_meeting_id = p_meeting
$$;

-- Live meetings the caller can see, moderates, or hosts (for policies).
create or replace function kelmar.live_meetings_viewable() returns setof uuid
language sql stable security definer set search_path = '' as $$
  select d.live_meeting_id from kelmar.live_meeting_decisions() d where d.can_view
$$;
create or replace function kelmar.live_meetings_moderated() returns setof uuid
language sql stable security definer set search_path = '' as $$
  select d.live_meeting_id from kelmar.live_meeting_decisions() d where d.moderates
$$;

revoke execute on function kelmar.live_meeting_decisions(), kelmar.live_meeting_decision(uuid),
  kelmar.live_meetings_viewable(), kelmar.live_meetings_moderated() from public;
grant execute on function kelmar.live_meeting_decisions(), kelmar.live_meeting_decision(uuid),
  kelmar.live_meetings_viewable(), kelmar.live_meetings_moderated()
  to authenticated, service_role;

-- Rights -----------------------------------------------------------------------------------------

do $$
declare
  t text;
begin
  foreach t in array array['live_meetings', 'live_meeting_cohosts', 'live_meeting_audience_roles',
                           'live_meeting_selected_members', 'live_meeting_participants',
                           'live_meeting_waiting_room', 'live_meeting_chat_messages',
                           'live_meeting_provider_sessions'] loop
    execute format('alter table public.%I enable row level security', t);
    execute format('revoke all on public.%I from anon, authenticated', t);
    execute format('grant select, insert, update, delete on public.%I to authenticated, '
                   'service_role', t);
    execute format('select kelmar.restrict_writes_to_open_associations(%L)', 'public.' || t);
  end loop;
end
$$;

-- The host's own row is named outright too: a new meeting read back by its insert is not yet in
-- the statement's view of the decision.
create policy live_meetings_select on public.live_meetings for select to authenticated
  using ((select kelmar.is_staff())
         or id in (select kelmar.live_meetings_viewable())
         or (host_id = auth.uid() and association_id = (select kelmar.my_association_id())
             and (select kelmar.is_member_of(kelmar.my_association_id()))));
create policy live_meetings_insert_host on public.live_meetings for insert to authenticated
  with check (host_id = auth.uid()
              and association_id = (select kelmar.my_association_id())
              and (select kelmar.is_member_of(kelmar.my_association_id()))
              and (select kelmar.is_host_role()));
create policy live_meetings_update_moderator on public.live_meetings for update to authenticated
  using (id in (select kelmar.live_meetings_moderated()))
  with check (id in (select kelmar.live_meetings_moderated()));

-- The audience lists: read with the meeting, written by whoever moderates it; the people named
-- belong to the meeting's association.
do $$
declare
  t text;
  c text;
begin
  foreach t in array array['live_meeting_cohosts', 'live_meeting_audience_roles',
                           'live_meeting_selected_members'] loop
    c := case t when 'live_meeting_cohosts' then 'user_id'
                when 'live_meeting_selected_members' then 'member_id' end;
    execute format('create policy %I on public.%I for select to authenticated using ('
                   '(select kelmar.is_staff()) '
                   'or live_meeting_id in (select kelmar.live_meetings_viewable()))',
                   t || '_select', t);
    execute format('create policy %I on public.%I for insert to authenticated with check ('
                   'live_meeting_id in (select kelmar.live_meetings_moderated())%s)',
                   t || '_insert_moderator', t,
                   case when c is null then ''
                        else format(' and kelmar.user_in_association(%I, association_id)', c) end);
    execute format('create policy %I on public.%I for delete to authenticated using ('
                   'live_meeting_id in (select kelmar.live_meetings_moderated()))',
                   t || '_delete_moderator', t);
  end loop;
end
$$;

-- Room rows: read by the meeting's viewers (waiting rows: its moderators and the requester).
create policy live_meeting_participants_select on public.live_meeting_participants
  for select to authenticated
  using ((select kelmar.is_staff())
         or live_meeting_id in (select kelmar.live_meetings_viewable()));
create policy live_meeting_participants_insert on public.live_meeting_participants
  for insert to authenticated
  with check ((user_id = auth.uid() and live_meeting_id in (select kelmar.live_meetings_viewable()))
              or live_meeting_id in (select kelmar.live_meetings_moderated()));
create policy live_meeting_participants_update on public.live_meeting_participants
  for update to authenticated
  using ((user_id = auth.uid() and live_meeting_id in (select kelmar.live_meetings_viewable()))
         or live_meeting_id in (select kelmar.live_meetings_moderated()))
  with check ((user_id = auth.uid() and live_meeting_id in (select kelmar.live_meetings_viewable()))
              or live_meeting_id in (select kelmar.live_meetings_moderated()));

create policy live_meeting_waiting_room_select on public.live_meeting_waiting_room
  for select to authenticated
  using ((select kelmar.is_staff())
         or (user_id = auth.uid() and live_meeting_id in (select kelmar.live_meetings_viewable()))
         or live_meeting_id in (select kelmar.live_meetings_moderated()));
create policy live_meeting_waiting_room_insert_own on public.live_meeting_waiting_room
  for insert to authenticated
  with check (user_id = auth.uid() and live_meeting_id in (select kelmar.live_meetings_viewable()));
-- admit and reject name the row by id alone: the row must belong to a meeting the caller moderates
create policy live_meeting_waiting_room_update_moderator on public.live_meeting_waiting_room
  for update to authenticated
  using (live_meeting_id in (select kelmar.live_meetings_moderated()))
  with check (live_meeting_id in (select kelmar.live_meetings_moderated()));
create policy live_meeting_waiting_room_delete on public.live_meeting_waiting_room
  for delete to authenticated
  using ((user_id = auth.uid() and live_meeting_id in (select kelmar.live_meetings_viewable()))
         or live_meeting_id in (select kelmar.live_meetings_moderated()));

create policy live_meeting_chat_messages_select on public.live_meeting_chat_messages
  for select to authenticated
  using ((select kelmar.is_staff())
         or live_meeting_id in (select kelmar.live_meetings_viewable()));
create policy live_meeting_chat_messages_insert_own on public.live_meeting_chat_messages
  for insert to authenticated
  with check (user_id = auth.uid()
              and live_meeting_id in (select d.live_meeting_id
                                      from kelmar.live_meeting_decisions() d
                                      where d.can_view and d.chat_enabled));

create policy live_meeting_provider_sessions_select on public.live_meeting_provider_sessions
  for select to authenticated
  using ((select kelmar.is_staff())
         or live_meeting_id in (select kelmar.live_meetings_viewable()));
create policy live_meeting_provider_sessions_insert_moderator
  on public.live_meeting_provider_sessions for insert to authenticated
  with check (live_meeting_id in (select kelmar.live_meetings_moderated()));

-- What a client may change ------------------------------------------------------------------------
-- The guards run as the caller (so that they can tell a client's write from the server's); what
-- they must know beyond the caller's rights they ask these.

create or replace function kelmar.live_meeting_row(p_meeting uuid) returns public.live_meetings
language sql stable security definer set search_path = '' as $$
  select m from public.live_meetings m where m.id = p_meeting
$$;

-- The status of `p_user`'s participant row in `p_meeting`, or null.
create or replace function kelmar.live_participant_status(p_meeting uuid, p_user uuid)
returns text
language sql stable security definer set search_path = '' as $$
  select p.status from public.live_meeting_participants p
  where p.live_meeting_id = p_meeting and p.user_id = p_user
$$;

revoke execute on function kelmar.live_meeting_row(uuid),
  kelmar.live_participant_status(uuid, uuid) from public;
grant execute on function kelmar.live_meeting_row(uuid), kelmar.live_participant_status(uuid, uuid)
  to authenticated, service_role;

-- A new meeting starts scheduled and unlocked, without a room; its stamps are the server's.
-- Afterwards its moderators move only the room's columns: a start from scheduled or waiting, the
-- lock, and (the host alone) the end; start and end times are the server's.
create or replace function kelmar.live_meetings_guard() returns trigger
language plpgsql set search_path = '' as $$
declare
  v_d kelmar.live_meeting_access;
  v_changed text[];
begin
  if not kelmar.is_client_request() then
    return new;
  end if;
  if tg_op = 'INSERT' then
    new.status := 'scheduled';
    new.locked := false;
    new.provider_room_id := '';
    new.actual_started_at := null;
    new.actual_ended_at := null;
    new.required_plan := null;
    new.created_at := now();
    new.updated_at := now();
    return new;
  end if;
  v_d := kelmar.live_meeting_decision(old.id);
  v_changed := kelmar.changed_columns(to_jsonb(old), to_jsonb(new));
  if not coalesce(v_d.moderates, false)
     or not v_changed <@ array['status', 'provider_room_id', 'actual_started_at',
                               'actual_ended_at', 'locked', 'updated_at'] then
    raise exception 'only the room of a live meeting can change here' using errcode = '42501';
  end if;
  if 'status' = any (v_changed) then
    if new.status = 'live' and old.status in ('scheduled', 'waiting') then
      new.actual_started_at := now();
    elsif new.status = 'ended' and v_d.hosts and old.status in ('scheduled', 'waiting', 'live') then
      new.actual_ended_at := now();
    else
      raise exception 'this live meeting cannot move from % to %', old.status, new.status
        using errcode = '42501';
    end if;
  elsif 'actual_started_at' = any (v_changed) or 'actual_ended_at' = any (v_changed) then
    new.actual_started_at := old.actual_started_at;
    new.actual_ended_at := old.actual_ended_at;
  end if;
  if 'provider_room_id' = any (v_changed) and old.status in ('ended', 'cancelled') then
    raise exception 'this live meeting has already ended' using errcode = '42501';
  end if;
  new.updated_at := now();
  return new;
end
$$;
create trigger live_meetings_guard before insert or update on public.live_meetings
  for each row execute function kelmar.live_meetings_guard();

-- A participant row of one's own takes only the role, media right and mode the decision gives,
-- enters only a waiting or live meeting that is not locked against the caller, and, where the
-- waiting room holds viewers, only over a row a moderator admitted. Moderators admit, mute and
-- remove others; the host closes everyone's row at the end. The first join is stamped once.
create or replace function kelmar.live_meeting_participants_guard() returns trigger
language plpgsql set search_path = '' as $$
declare
  v_d kelmar.live_meeting_access;
  v_m public.live_meetings;
  v_changed text[];
  v_old_status text := case when tg_op = 'UPDATE' then old.status end;
  v_mode text;
begin
  if tg_op = 'UPDATE' then
    new.first_joined_at := old.first_joined_at;
  else
    new.first_joined_at := null;
  end if;
  if kelmar.is_client_request() then
    -- an upsert over an existing row is judged by its update, which follows
    if tg_op = 'INSERT'
       and kelmar.live_participant_status(new.live_meeting_id, new.user_id) is not null then
      return new;
    end if;
    v_d := kelmar.live_meeting_decision(new.live_meeting_id);
    v_m := kelmar.live_meeting_row(new.live_meeting_id);
    v_changed := case when tg_op = 'UPDATE'
                      then kelmar.changed_columns(to_jsonb(old), to_jsonb(new)) end;
    if new.user_id = auth.uid() then
      if v_old_status in ('removed', 'rejected') then
        raise exception 'You no longer have access to this live meeting.' using errcode = '42501';
      end if;
      if new.status = 'joined' and v_old_status is distinct from 'joined'
         or tg_op = 'INSERT' or v_changed && array['role', 'can_use_media', 'participation_mode'] then
        v_mode := case when v_d.can_use_media then 'interactive' else 'watch_only' end;
        if new.role <> v_d.role or new.can_use_media <> v_d.can_use_media
           or new.participation_mode <> v_mode then
          raise exception 'the role and media rights of a participant are the server''s'
            using errcode = '42501';
        end if;
      end if;
      if tg_op = 'INSERT' and new.status <> 'joined'
         or tg_op = 'UPDATE' and new.status <> old.status
            and new.status not in ('joined', 'left') then
        raise exception 'a participant can only join or leave' using errcode = '42501';
      end if;
      if new.status = 'left' and tg_op = 'UPDATE' and old.status <> 'left'
         and old.status not in ('admitted', 'joined') then
        raise exception 'a participant can only leave a room they are in' using errcode = '42501';
      end if;
      if new.status = 'joined' and (tg_op = 'INSERT' or old.status <> 'joined'
                                    or 'joined_at' = any (v_changed)) then
        if v_m.status not in ('waiting', 'live') then
          raise exception 'This live meeting is not open.' using errcode = '42501';
        end if;
        if v_m.locked and not v_d.moderates then
          raise exception 'The host has locked this live meeting.' using errcode = '42501';
        end if;
        if v_d.requires_approval and v_d.role = 'viewer' and v_m.waiting_room_enabled
           and (tg_op = 'INSERT' or old.status not in ('admitted', 'joined')) then
          raise exception 'The host needs to admit you first.' using errcode = '42501';
        end if;
        new.joined_at := now();
        new.left_at := null;
      elsif 'muted_by_host' = any (v_changed) and not coalesce(v_d.moderates, false) then
        raise exception 'only a moderator mutes a participant' using errcode = '42501';
      end if;
    elsif coalesce(v_d.moderates, false) then
      if not kelmar.user_in_association(new.user_id, new.association_id) then
        raise exception 'not a member of this association' using errcode = '42501';
      end if;
      if tg_op = 'INSERT' or new.status = 'admitted' and old.status <> 'admitted' then
        if new.status <> 'admitted' or new.role <> 'viewer'
           or v_old_status in ('removed', 'rejected') then
          raise exception 'a moderator only admits a viewer' using errcode = '42501';
        end if;
        new.can_use_media := false;
        new.participation_mode := 'watch_only';
      elsif not v_changed <@ array['muted_by_host', 'mic_enabled', 'status', 'removed_reason',
                                   'left_at', 'connection_state', 'updated_at'] then
        raise exception 'a moderator changes only the room state of others'
          using errcode = '42501';
      elsif new.status <> old.status
            and not (new.status = 'removed'
                     or new.status = 'left' and v_d.hosts and old.status in ('admitted', 'joined')) then
        raise exception 'a moderator cannot move this participant to %', new.status
          using errcode = '42501';
      end if;
    else
      raise exception 'only moderators change other participants' using errcode = '42501';
    end if;
    new.updated_at := now();
  end if;
  if new.status = 'joined' and new.first_joined_at is null then
    new.first_joined_at := coalesce(new.joined_at, now());
  end if;
  return new;
end
$$;
create trigger live_meeting_participants_guard
  before insert or update on public.live_meeting_participants
  for each row execute function kelmar.live_meeting_participants_guard();

-- A request to enter is the requester's own, pending, stamped by the server, for a meeting that
-- is open and not locked; its mode follows the decision. Moderators only admit or reject it.
create or replace function kelmar.live_meeting_waiting_room_guard() returns trigger
language plpgsql set search_path = '' as $$
declare
  v_d kelmar.live_meeting_access;
  v_m public.live_meetings;
begin
  if not kelmar.is_client_request() then
    return new;
  end if;
  v_d := kelmar.live_meeting_decision(new.live_meeting_id);
  if tg_op = 'INSERT' then
    v_m := kelmar.live_meeting_row(new.live_meeting_id);
    if v_m.status not in ('waiting', 'live') or v_m.locked then
      raise exception 'This live meeting is not open.' using errcode = '42501';
    end if;
    if kelmar.live_participant_status(new.live_meeting_id, new.user_id)
       in ('removed', 'rejected') then
      raise exception 'You no longer have access to this live meeting.' using errcode = '42501';
    end if;
    new.status := 'pending';
    new.requested_mode := case when v_d.can_use_media then 'interactive' else 'watch_only' end;
    new.request_note := null;
    new.requested_at := now();
    new.updated_at := now();
    return new;
  end if;
  if not kelmar.changed_columns(to_jsonb(old), to_jsonb(new)) <@ array['status', 'updated_at']
     or new.status not in ('admitted', 'rejected') then
    raise exception 'a moderator only admits or rejects a request' using errcode = '42501';
  end if;
  new.updated_at := now();
  return new;
end
$$;
create trigger live_meeting_waiting_room_guard
  before insert or update on public.live_meeting_waiting_room
  for each row execute function kelmar.live_meeting_waiting_room_guard();

create or replace function kelmar.live_meeting_chat_guard() returns trigger
language plpgsql set search_path = '' as $$
begin
  if kelmar.is_client_request() then
    new.message := btrim(new.message);
    new.message_type := 'chat';
    new.created_at := now();
  end if;
  return new;
end
$$;
create trigger live_meeting_chat_guard before insert on public.live_meeting_chat_messages
  for each row execute function kelmar.live_meeting_chat_guard();

create or replace function kelmar.live_meeting_provider_session_guard() returns trigger
language plpgsql set search_path = '' as $$
begin
  if kelmar.is_client_request() then
    new.created_by := auth.uid();
    new.created_at := now();
    new.updated_at := now();
  end if;
  return new;
end
$$;
create trigger live_meeting_provider_session_guard
  before insert on public.live_meeting_provider_sessions
  for each row execute function kelmar.live_meeting_provider_session_guard();

revoke execute on function kelmar.live_meetings_guard(), kelmar.live_meeting_participants_guard(),
  kelmar.live_meeting_waiting_room_guard(), kelmar.live_meeting_chat_guard(),
  kelmar.live_meeting_provider_session_guard() from public;

-- Attendance from live participation --------------------------------------------------------------
-- For a person with a participant row in a tracked live meeting linked to the meeting, the
-- attendance is the server's account of that row: removed or rejected absent, never joined
-- pending, late when the first join came more than 600 s after the scheduled start, else present,
-- arriving at the first join. Such rows are written by the live meeting's participants, marked
-- by the caller; reconnects change nothing, since the first join is stamped once.

-- The live participant row of `p_participant` (a meeting_participants id) in a tracked live
-- meeting linked to `p_meeting`, with that meeting's scheduled start; the earliest arrival first.
create or replace function kelmar.live_attendance_source(p_meeting uuid, p_participant uuid,
                                                         out live_meeting_id uuid,
                                                         out status text,
                                                         out first_joined_at timestamptz,
                                                         out scheduled_start timestamptz)
language sql stable security definer set search_path = '' as $$
  select l.id, lp.status, lp.first_joined_at, l.scheduled_start
  from public.meeting_participants mp
  join public.live_meetings l on l.linked_meeting_id = mp.meeting_id
                             and l.association_id = mp.association_id
                             and l.attendance_tracking_enabled
  join public.live_meeting_participants lp on lp.live_meeting_id = l.id and lp.user_id = mp.user_id
  where mp.id = p_participant and mp.meeting_id = p_meeting
  order by lp.first_joined_at nulls last
  limit 1
$$;

-- Whether the caller takes part in that live meeting (its host, a co-host or a participant).
create or replace function kelmar.live_attendance_writer(p_meeting uuid, p_participant uuid)
returns boolean
language sql stable security definer set search_path = '' as $$
  select coalesce((
    select kelmar.is_member_of(l.association_id)
           and (l.host_id = auth.uid()
                or exists (select 1 from public.live_meeting_cohosts c
                           where c.live_meeting_id = l.id and c.user_id = auth.uid())
                or exists (select 1 from public.live_meeting_participants p
                           where p.live_meeting_id = l.id and p.user_id = auth.uid()))
    from public.live_meetings l
    where l.id = (select s.live_meeting_id
                  from kelmar.live_attendance_source(p_meeting, p_participant) s)), false)
$$;

create or replace function kelmar.meeting_attendance_from_live() returns trigger
language plpgsql set search_path = '' as $$
declare
  v_live uuid;
  v_status text;
  v_first timestamptz;
  v_start timestamptz;
begin
  select s.live_meeting_id, s.status, s.first_joined_at, s.scheduled_start
    into v_live, v_status, v_first, v_start
    from kelmar.live_attendance_source(new.meeting_id, new.participant_id) s;
  if v_live is null then
    return new;
  end if;
  if kelmar.is_client_request() then
    new.marked_by := auth.uid();
  end if;
  new.status := case
    when v_status in ('removed', 'rejected') then 'absent'
    when v_first is null then 'pending'
    when v_first > v_start + interval '600 seconds' then 'late'
    else 'present' end;
  new.arrived_at := case when new.status in ('present', 'late') then v_first end;
  new.updated_at := now();
  return new;
end
$$;
create trigger meeting_attendance_20_from_live before insert or update on public.meeting_attendance
  for each row execute function kelmar.meeting_attendance_from_live();

create policy meeting_attendance_insert_live on public.meeting_attendance
  for insert to authenticated
  with check (kelmar.live_attendance_writer(meeting_id, participant_id));
create policy meeting_attendance_update_live on public.meeting_attendance
  for update to authenticated
  using (kelmar.live_attendance_writer(meeting_id, participant_id))
  with check (kelmar.live_attendance_writer(meeting_id, participant_id));

revoke execute on function kelmar.live_attendance_source(uuid, uuid),
  kelmar.live_attendance_writer(uuid, uuid), kelmar.meeting_attendance_from_live() from public;
grant execute on function kelmar.live_attendance_source(uuid, uuid),
  kelmar.live_attendance_writer(uuid, uuid) to authenticated, service_role;

-- Change feed: the room tables, each change checked per subscriber under their own rights.
select kelmar_meta.enable_realtime('public.live_meetings'::regclass);
select kelmar_meta.enable_realtime('public.live_meeting_participants'::regclass);
select kelmar_meta.enable_realtime('public.live_meeting_waiting_room'::regclass);
select kelmar_meta.enable_realtime('public.live_meeting_chat_messages'::regclass);

-- The room functions' facts about the caller and one live meeting, read under the caller's own
-- claims: the decision, the meeting's state and the caller's participant row.
create or replace function kelmar.live_room_facts(p_meeting uuid) returns jsonb
language sql stable security definer set search_path = '' as $$
  select jsonb_build_object(
           'found', m.id is not null and d.live_meeting_id is not null,
           'status', m.status,
           'locked', m.locked,
           'provider_room_id', m.provider_room_id,
           'waiting_room_enabled', m.waiting_room_enabled,
           'can_join', coalesce(d.can_join, false),
           'can_use_media', coalesce(d.can_use_media, false),
           'requires_approval', coalesce(d.requires_approval, false),
           'role', d.role,
           'moderates', coalesce(d.moderates, false),
           'hosts', coalesce(d.hosts, false),
           'active', kelmar.is_member_of(m.association_id),
           'own_status', (select p.status from public.live_meeting_participants p
                          where p.live_meeting_id = m.id and p.user_id = auth.uid()),
           'name', (select nullif(btrim(concat_ws(' ', btrim(u.first_name), btrim(u.last_name))), '')
                    from public.users u where u.id = auth.uid()))
  from (select 1) one
  left join public.live_meetings m on m.id = p_meeting
  left join lateral (select * from kelmar.live_meeting_decision(p_meeting)) d on true
$$;

revoke execute on function kelmar.live_room_facts(uuid) from public;
grant execute on function kelmar.live_room_facts(uuid) to authenticated, service_role;
