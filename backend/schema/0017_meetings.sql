-- Meetings: the meeting rows, their invited participants with each one's RSVP and attendance,
-- the agenda and the minutes.
--
-- Every child row names its meeting and the meeting's association together (composite keys),
-- so a row can never point at another association's meeting or participant, whatever its
-- writer sends. Start and end are stored in UTC; the client converts them from the meeting's
-- IANA zone.

-- Meetings ------------------------------------------------------------------------------------------

create table public.meetings (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  title text,
  description text,
  category text,
  status text not null default 'draft',
  venue_type text,
  visibility text,
  priority text,
  start_at timestamptz,
  end_at timestamptz,
  timezone text,
  host_name text,
  host_role_label text,
  venue_name text,
  location text,
  meeting_link text,
  color_start text,
  color_end text,
  rsvp_required boolean not null default true,
  guests_allowed boolean not null default false,
  weather_note text,
  host_notes text,
  reminder_type text,
  repeat_type text,
  created_by uuid,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint meetings_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade,
  constraint meetings_created_by_fkey foreign key (created_by)
    references public.users (id) on delete set null,
  constraint meetings_status_check
    check (status in ('draft', 'upcoming', 'live', 'completed', 'cancelled')),
  constraint meetings_schedule_check check (end_at is null or start_at is null or end_at > start_at),
  constraint meetings_sizes check (
    coalesce(length(title), 0) <= 200 and coalesce(length(description), 0) <= 5000
    and coalesce(length(category), 0) <= 60 and coalesce(length(venue_type), 0) <= 60
    and coalesce(length(visibility), 0) <= 60 and coalesce(length(priority), 0) <= 60
    and coalesce(length(timezone), 0) <= 64 and coalesce(length(host_name), 0) <= 200
    and coalesce(length(host_role_label), 0) <= 200 and coalesce(length(venue_name), 0) <= 200
    and coalesce(length(location), 0) <= 500 and coalesce(length(meeting_link), 0) <= 2000
    and coalesce(length(color_start), 0) <= 16 and coalesce(length(color_end), 0) <= 16
    and coalesce(length(weather_note), 0) <= 500 and coalesce(length(host_notes), 0) <= 5000
    and coalesce(length(reminder_type), 0) <= 60 and coalesce(length(repeat_type), 0) <= 60),
  constraint meetings_id_association_key unique (id, association_id)
);
create index meetings_association_start_idx on public.meetings (association_id, start_at);
create index meetings_open_schedule_idx on public.meetings (association_id, status)
  where status in ('upcoming', 'live');

-- Participants --------------------------------------------------------------------------------------

create table public.meeting_participants (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  meeting_id uuid not null,
  user_id uuid,
  role text,
  display_name text,
  email text,
  invited_at timestamptz default now(),
  created_at timestamptz not null default now(),
  constraint meeting_participants_meeting_fkey foreign key (meeting_id, association_id)
    references public.meetings (id, association_id) on delete cascade,
  constraint meeting_participants_user_id_fkey foreign key (user_id)
    references public.users (id) on delete cascade,
  constraint meeting_participants_sizes check (
    coalesce(length(role), 0) <= 60 and coalesce(length(display_name), 0) <= 200
    and coalesce(length(email), 0) <= 254),
  constraint meeting_participants_key unique (id, meeting_id, association_id)
);
create unique index meeting_participants_meeting_user_key
  on public.meeting_participants (meeting_id, user_id) where user_id is not null;
create index meeting_participants_association_user_idx
  on public.meeting_participants (association_id, user_id);

-- RSVPs: one per participant ------------------------------------------------------------------------

create table public.meeting_rsvp (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  participant_id uuid not null,
  meeting_id uuid not null,
  status text not null default 'pending',
  responded_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint meeting_rsvp_participant_id_key unique (participant_id),
  constraint meeting_rsvp_participant_fkey foreign key (participant_id, meeting_id, association_id)
    references public.meeting_participants (id, meeting_id, association_id) on delete cascade,
  constraint meeting_rsvp_status_check
    check (status in ('going', 'maybe', 'notAttending', 'pending'))
);
create index meeting_rsvp_meeting_idx on public.meeting_rsvp (meeting_id);

-- Attendance: at most one row per meeting and participant ------------------------------------------

create table public.meeting_attendance (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  meeting_id uuid not null,
  participant_id uuid not null,
  member_id uuid,
  status text not null default 'pending',
  arrived_at timestamptz,
  marked_by uuid,
  check_in_method text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint meeting_attendance_meeting_participant_key unique (meeting_id, participant_id),
  constraint meeting_attendance_participant_fkey
    foreign key (participant_id, meeting_id, association_id)
    references public.meeting_participants (id, meeting_id, association_id) on delete cascade,
  constraint meeting_attendance_member_id_fkey foreign key (member_id)
    references public.users (id) on delete set null,
  constraint meeting_attendance_marked_by_fkey foreign key (marked_by)
    references public.users (id) on delete set null,
  constraint meeting_attendance_status_check
    check (status in ('present', 'absent', 'late', 'pending')),
  constraint meeting_attendance_sizes check (coalesce(length(check_in_method), 0) <= 20)
);
create index meeting_attendance_member_idx on public.meeting_attendance (member_id);
create index meeting_attendance_association_participant_idx
  on public.meeting_attendance (association_id, participant_id);

-- Agenda ----------------------------------------------------------------------------------------

create table public.meeting_agenda_items (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  meeting_id uuid not null,
  title text,
  position integer not null default 0,
  description text,
  duration_minutes integer,
  presenter_name text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint meeting_agenda_items_meeting_fkey foreign key (meeting_id, association_id)
    references public.meetings (id, association_id) on delete cascade,
  constraint meeting_agenda_items_sizes check (
    coalesce(length(title), 0) <= 300 and coalesce(length(description), 0) <= 5000
    and coalesce(length(presenter_name), 0) <= 200
    and (duration_minutes is null or duration_minutes between 0 and 1440)
    and position between 0 and 10000)
);
create index meeting_agenda_items_meeting_idx
  on public.meeting_agenda_items (meeting_id, position);

-- Minutes: one record per meeting -------------------------------------------------------------------

create table public.meeting_minutes (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  meeting_id uuid not null,
  summary text,
  decisions jsonb not null default '[]',
  action_items jsonb not null default '[]',
  created_by uuid,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint meeting_minutes_meeting_id_key unique (meeting_id),
  constraint meeting_minutes_meeting_fkey foreign key (meeting_id, association_id)
    references public.meetings (id, association_id) on delete cascade,
  constraint meeting_minutes_created_by_fkey foreign key (created_by)
    references public.users (id) on delete set null,
  constraint meeting_minutes_shape check (
    jsonb_typeof(decisions) = 'array' and jsonb_typeof(action_items) = 'array'
    and coalesce(length(summary), 0) <= 20000
    and octet_length(decisions::text) <= 50000 and octet_length(action_items::text) <= 50000)
);
create index meeting_minutes_association_updated_idx
  on public.meeting_minutes (association_id, updated_at desc);

-- Who may read what ------------------------------------------------------------------------------
-- Members of the association read its meetings and their lists; drafts only its meeting
-- managers (administrators, secretaries; staff everywhere). Rights come from the caller's stored
-- role, never from the role a page was opened with.

-- Whether the caller is the invited user of participant row `p` of a meeting that still takes
-- answers.
create or replace function kelmar.is_own_open_participant(p uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select coalesce((select x.user_id = auth.uid() and kelmar.is_member_of(x.association_id)
                          and m.status in ('upcoming', 'live')
                   from public.meeting_participants x
                   join public.meetings m on m.id = x.meeting_id
                   where x.id = p), false)
$$;

revoke execute on function kelmar.is_own_open_participant(uuid) from public;
grant execute on function kelmar.is_own_open_participant(uuid) to authenticated, service_role;

-- The caller's facts are computed once per statement (sub-selects), not once per row: a
-- dashboard reads thousands of participant rows at a time.
create policy meetings_select on public.meetings for select to authenticated
  using ((select kelmar.is_staff())
         or (association_id = (select kelmar.my_association_id())
             and (select kelmar.is_member_of(kelmar.my_association_id()))
             and (status <> 'draft'
                  or (select kelmar.is_voting_manager(kelmar.my_association_id())))));
create policy meetings_insert_manager on public.meetings for insert to authenticated
  with check (kelmar.is_voting_manager(association_id));
create policy meetings_update_manager on public.meetings for update to authenticated
  using (kelmar.is_voting_manager(association_id))
  with check (kelmar.is_voting_manager(association_id));

-- The lists of a meeting: read with the meeting, written by its managers.
do $$
declare
  t text;
begin
  foreach t in array array['meeting_participants', 'meeting_agenda_items', 'meeting_attendance',
                           'meeting_minutes', 'meeting_rsvp'] loop
    -- the meetings sub-select is under the meetings policy: drafts only for managers
    execute format('create policy %I on public.%I for select to authenticated using ('
                   '(select kelmar.is_staff()) '
                   'or (association_id = (select kelmar.my_association_id()) '
                   '    and (select kelmar.is_member_of(kelmar.my_association_id())) '
                   '    and ((select kelmar.is_voting_manager(kelmar.my_association_id())) '
                   '         or meeting_id in (select m.id from public.meetings m '
                   '                           where m.status <> ''draft''))))',
                   t || '_select', t);
    execute format('create policy %I on public.%I for insert to authenticated '
                   'with check (kelmar.is_voting_manager(association_id))', t || '_insert_manager', t);
    execute format('create policy %I on public.%I for update to authenticated '
                   'using (kelmar.is_voting_manager(association_id)) '
                   'with check (kelmar.is_voting_manager(association_id))', t || '_update_manager', t);
    execute format('create policy %I on public.%I for delete to authenticated '
                   'using (kelmar.is_voting_manager(association_id))', t || '_delete_manager', t);
    execute format('revoke all on public.%I from anon', t);
    execute format('select kelmar.restrict_writes_to_open_associations(%L)', 'public.' || t);
  end loop;
end
$$;

-- A member answers only for their own participant row, while the meeting takes answers.
create policy meeting_rsvp_insert_own on public.meeting_rsvp for insert to authenticated
  with check (kelmar.is_own_open_participant(participant_id));
create policy meeting_rsvp_update_own on public.meeting_rsvp for update to authenticated
  using (kelmar.is_own_open_participant(participant_id))
  with check (kelmar.is_own_open_participant(participant_id));

-- Meetings are cancelled, never deleted, by clients.
revoke all on public.meetings from anon;
revoke delete on public.meetings from authenticated;
select kelmar.restrict_writes_to_open_associations('public.meetings');

-- Row guards -------------------------------------------------------------------------------------

-- The status moves a meeting may make; completed and cancelled are final.
create or replace function kelmar.meeting_move_allowed(p_from text, p_to text) returns boolean
language sql immutable set search_path = '' as $$
  select p_from = p_to
         or (p_from = 'draft' and p_to in ('upcoming', 'cancelled'))
         or (p_from = 'upcoming' and p_to in ('live', 'completed', 'cancelled'))
         or (p_from = 'live' and p_to in ('completed', 'cancelled'))
$$;

create or replace function kelmar.meetings_guard() returns trigger
language plpgsql set search_path = '' as $$
begin
  if tg_op = 'INSERT' then
    if kelmar.is_client_request() then
      if new.status not in ('draft', 'upcoming') then
        raise exception 'a new meeting is a draft or upcoming' using errcode = '23514';
      end if;
      -- the caller's users row (platform staff have none)
      new.created_by := (select u.id from public.users u where u.id = auth.uid());
    end if;
    return new;
  end if;
  if new.association_id is distinct from old.association_id
     or new.created_by is distinct from old.created_by
     or new.created_at is distinct from old.created_at then
    raise exception 'a meeting keeps its association and creator' using errcode = '42501';
  end if;
  -- Checked against the row as it is now, so of two moves at the same time the second sees
  -- the first's result and is refused when it no longer applies.
  if not kelmar.meeting_move_allowed(old.status, new.status) then
    raise exception 'This meeting can no longer move from % to %.', old.status, new.status
      using errcode = '23514', hint = 'meeting_status_move';
  end if;
  return new;
end
$$;
create trigger meetings_20_guard before insert or update on public.meetings
  for each row execute function kelmar.meetings_guard();

-- Absences of a completed meeting: participants with no attendance row or a pending one; present
-- and late are never overwritten. Answers how many rows it wrote.
create or replace function kelmar.mark_meeting_absences(p_meeting uuid) returns integer
language plpgsql security definer set search_path = '' as $$
declare
  v_inserted integer;
  v_updated integer;
begin
  insert into public.meeting_attendance (association_id, meeting_id, participant_id, status,
                                         check_in_method)
  select p.association_id, p.meeting_id, p.id, 'absent', 'automatic'
    from public.meeting_participants p
   where p.meeting_id = p_meeting
     and not exists (select 1 from public.meeting_attendance a
                     where a.meeting_id = p.meeting_id and a.participant_id = p.id)
  on conflict (meeting_id, participant_id) do nothing;
  get diagnostics v_inserted = row_count;
  update public.meeting_attendance a set status = 'absent', updated_at = now()
   where a.meeting_id = p_meeting and a.status = 'pending';
  get diagnostics v_updated = row_count;
  return v_inserted + v_updated;
end
$$;

create or replace function kelmar.meetings_after_completion() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  perform kelmar.mark_meeting_absences(new.id);
  return null;
end
$$;
create trigger meetings_40_absences after update of status on public.meetings
  for each row when (new.status = 'completed' and old.status is distinct from 'completed')
  execute function kelmar.meetings_after_completion();

-- A child row's meeting is its participant's; attendance names the participant's user.
create or replace function kelmar.meeting_participant_link() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  v_meeting uuid;
  v_user uuid;
begin
  select p.meeting_id, p.user_id into v_meeting, v_user
    from public.meeting_participants p where p.id = new.participant_id;
  if new.meeting_id is null then
    new.meeting_id := v_meeting;
  end if;
  if tg_table_name = 'meeting_attendance' then
    new.member_id := v_user;
  end if;
  return new;
end
$$;
create trigger meeting_rsvp_10_link before insert or update of participant_id, meeting_id
  on public.meeting_rsvp for each row execute function kelmar.meeting_participant_link();
create trigger meeting_attendance_10_link before insert or update
  on public.meeting_attendance for each row execute function kelmar.meeting_participant_link();

-- A member's answer changes only its status and times.
create or replace function kelmar.meeting_rsvp_guard() returns trigger
language plpgsql set search_path = '' as $$
begin
  if kelmar.is_client_request() and not kelmar.is_voting_manager(old.association_id)
     and not kelmar.changed_columns(to_jsonb(old), to_jsonb(new))
             <@ array['status', 'responded_at', 'updated_at'] then
    raise exception 'only the answer may change' using errcode = '42501';
  end if;
  return new;
end
$$;
create trigger meeting_rsvp_30_guard before update on public.meeting_rsvp
  for each row execute function kelmar.meeting_rsvp_guard();

-- Minutes and children keep their meeting; minutes name their writer.
create or replace function kelmar.meeting_minutes_stamp() returns trigger
language plpgsql set search_path = '' as $$
begin
  if kelmar.is_client_request() then
    if tg_op = 'INSERT' then
      new.created_by := (select u.id from public.users u where u.id = auth.uid());
    else
      new.created_by := old.created_by;
    end if;
  end if;
  return new;
end
$$;
create trigger meeting_minutes_10_stamp before insert or update on public.meeting_minutes
  for each row execute function kelmar.meeting_minutes_stamp();

revoke execute on function kelmar.meeting_move_allowed(text, text), kelmar.meetings_guard(),
  kelmar.mark_meeting_absences(uuid), kelmar.meetings_after_completion(),
  kelmar.meeting_participant_link(), kelmar.meeting_rsvp_guard(), kelmar.meeting_minutes_stamp()
  from public;
grant execute on function kelmar.meeting_move_allowed(text, text) to authenticated, service_role;

-- Status advance ------------------------------------------------------------------------------------
-- Started meetings go live, ended ones complete (with their absences), for one association. The
-- periodic job runs it for every open association; members' sessions call it through the RPC
-- below, so no member needs write rights for it. Running it twice changes nothing more.

create or replace function kelmar.advance_meeting_statuses_for(a uuid) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  v_completed integer;
  v_live integer;
begin
  if not kelmar.association_open(a) then
    return jsonb_build_object('live', 0, 'completed', 0);
  end if;
  update public.meetings m set status = 'completed', updated_at = now()
   where m.association_id = a and m.status in ('upcoming', 'live')
     and m.end_at is not null and m.end_at <= now();
  get diagnostics v_completed = row_count;
  update public.meetings m set status = 'live', updated_at = now()
   where m.association_id = a and m.status = 'upcoming'
     and m.start_at is not null and m.start_at <= now();
  get diagnostics v_live = row_count;
  return jsonb_build_object('live', v_live, 'completed', v_completed);
end
$$;
revoke execute on function kelmar.advance_meeting_statuses_for(uuid) from public;
grant execute on function kelmar.advance_meeting_statuses_for(uuid) to service_role;

create or replace function public.advance_meeting_statuses() returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  v_association uuid := kelmar.my_association_id();
begin
  if v_association is null or not kelmar.is_member_of(v_association) then
    return jsonb_build_object('live', 0, 'completed', 0);
  end if;
  return kelmar.advance_meeting_statuses_for(v_association);
end
$$;
revoke execute on function public.advance_meeting_statuses() from public, anon;
grant execute on function public.advance_meeting_statuses() to authenticated, service_role;

select kelmar_meta.enable_realtime('public.meetings'::regclass);
select kelmar_meta.enable_realtime('public.meeting_participants'::regclass);
